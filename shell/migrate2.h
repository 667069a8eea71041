#pragma once

#include <QString>

#include <functional>

namespace tolmar {

class TD;

// Finishes the data of a company whose tables were brought over from the older program: the
// entities' VAT exemption from their country, and every document's series, posted flag, client
// snapshot and VAT kind. Rows are written in batches of kBatch, one transaction each; every value
// written is derived from data the step does not change, so a run that failed half-way and is run
// again ends where a single run would. The marker file migrated.ini goes only once all is done.
class Migrate2Process
{
public:
    static constexpr int kBatch = 75;
    static const QString kMarkerFile; // "migrated.ini"

    explicit Migrate2Process(TD &td);

    // TMigrate2Form.processa.
    void Processa();

    // The window's progress line ("A processar documento i de n...").
    std::function<void(const QString &text)> onProgress;

private:
    void Entities();
    void Documents();
    void Progress(const QString &what, int i, int n);

    TD &m_td;
};

} // namespace tolmar
