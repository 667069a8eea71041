#pragma once

#include <QString>

#include <memory>

namespace tolmar {

class TKTConfig;
class TKTDBLinkIB;

// The Qor database of the company's settings ("integ\qordb", the Firebird link's comma text; the
// token "HPMAORNNUGGSIR" stands for the installation's default Qor password), connected. The main
// log gets the connection text with the password masked. The caller owns the link.
std::unique_ptr<TKTDBLinkIB> ConnectQorDatabase(const TKTConfig &companyConfig);

// The setup page's "Testar": connects the Qor database of the settings and looks the fund
// ("integ\fimserie") up. Answers "Ligação OK. Fundo: \"<name>\""; raises the link's error, or the
// message of a fund that is not there.
QString TestQorConnection(const TKTConfig &companyConfig);

// The folder of the Qor document store: "path" of gesdoc.ini next to the program, with a closing
// separator; empty when the file or the key is missing. Read again on every call.
QString ReadGesdocPath();

} // namespace tolmar
