/*
 * Holds the main window's actions and menus as plain data, along with the small decisions about
 * them that need no widget. The builder helpers fill specs; MainActions and MainMenus build each
 * table once and hand out references to it. Menu entries either name a shared action by its string
 * name or carry their own effect, target and requirement. Whether an entry can be used is decided
 * by NeedMet, which asks callbacks supplied by the caller, while visibility for users who do not
 * see values is decided separately from the entry's flags. The remaining functions turn a value
 * such as an entity number, an answer or a date into a link, text or period, and just one of them
 * reads the database.
 */
#include "mainformlogic.h"

#include "entitylogic.h"
#include "ktdates.h"
#include "sqlconnection.h"

#include <QStringList>

namespace tolmar {

namespace {

Requirement NeedsOpener(const QString &name)
{
    return {Need::Opener, name};
}

// The opener name serves both as the target and as the requirement, so what is checked for
// availability is exactly what will be opened. The shortcut stays empty.
ActionSpec Opens(const QString &name, const QString &caption, const QString &hint, const QString &opener)
{
    return {name, caption, hint, QString(), Effect::Open, opener, NeedsOpener(opener)};
}

// A menu entry that stands for a shared action, under its own caption when given.
MenuItemSpec ForAction(const QString &objectName, const QString &action, bool tag1, const QString &caption = QString())
{
    MenuItemSpec item;
    item.objectName = objectName;
    item.caption = caption;
    // The action's name is the only tie to the shared action, so it must match an entry of
    // BuildActions letter for letter, case included. Effect, target and requirement keep their
    // defaults here.
    item.action = action;
    item.tag1 = tag1;
    return item;
}

MenuItemSpec OpensWindow(const QString &objectName, const QString &caption, const QString &opener, bool tag1)
{
    MenuItemSpec item;
    item.objectName = objectName;
    item.caption = caption;
    item.effect = Effect::Open;
    item.target = opener;
    item.needs = NeedsOpener(opener);
    item.tag1 = tag1;
    return item;
}

// Leaves effect and target at their defaults. A caller that wants something else sets them on the
// returned item, as the mnuEditorMarcas entry does.
MenuItemSpec Own(const QString &objectName, const QString &caption, bool tag1, Requirement needs = {})
{
    MenuItemSpec item;
    item.objectName = objectName;
    item.caption = caption;
    item.needs = std::move(needs);
    item.tag1 = tag1;
    return item;
}

std::vector<ActionSpec> BuildActions()
{
    std::vector<ActionSpec> a;
    a.push_back({"Sair", "Sair", "Sair do programa", {}, Effect::Own, {}, {}});
    a.push_back({"Inicio", "Início", "Página de início", "Ctrl+I", Effect::Link, "HOM", {}});
    a.push_back({"Entidades", "Entidades", "Clientes, Fornecedores, Bancos, Etc.", "Ctrl+E", Effect::Link, "ENT",
                 {Need::Page, "ENT"}});
    // No fixed target is given, because the link depends on the current entity: FacturacaoLink
    // yields either the general page or one entity's documents.
    a.push_back({"Facturacao", "Facturação", "Facturas, Recibos, Notas de Lançamento, Guias, Etc.", "Ctrl+F",
                 Effect::Own, {}, {Need::Page, "FAC"}});
    a.push_back({"CCorr", "Contas Correntes", "Contas Correntes", "Ctrl+C", Effect::Own, {}, {Need::Command, "CCO"},
                 true});
    a.push_back(Opens("Moedas", "Moedas", {}, "TMOEForm"));
    a.push_back(Opens("Saldos", "Saldos", {}, "TListSaldosForm"));
    a.push_back(Opens("ListFacturas", "Facturação", {}, "TFACList"));
    a.push_back(Opens("RecalculaSaldos", "Recalcular saldos das contas correntes...",
                      "Recalcula os saldos das contas correntes de clientes", "TRecalcSaldos"));
    a.push_back({"RecalcFac", "Recalcular saldos de facturas...", {}, {}, Effect::Own, {}, {}});
    a.push_back({"GoBack", "Anterior", "Voltar atrás", "Alt+Backspace", Effect::Own, {}, {}});
    // Opens has no parameter for the restriction flag, so it is set on a local copy. This must
    // happen before push_back, which stores a copy of its own.
    ActionSpec setup = Opens("SetupProgram", "Programa...", "Configurações Gerais", "TSetupProgramForm");
    setup.disabledWhenRestricted = true;
    a.push_back(setup);
    // The target holds the full link text, while the requirement holds just the bare name looked
    // up for availability. Both must change together: "!=SPR" goes with "SPR", and
    // "!=edit,obj=PROTBL" below goes with "PROTBL".
    a.push_back({"acSPR", "Produtos", {}, {}, Effect::Link, "!=SPR", {Need::Command, "SPR"}});
    a.push_back({"acPROTBL", "Editor de Tabelas de Preços", {}, {}, Effect::Link, "!=edit,obj=PROTBL",
                 {Need::EditObject, "PROTBL"}});
    return a;
}

std::vector<MenuSpec> BuildMenus()
{
    std::vector<MenuSpec> m;

    MenuItemSpec adesao = OpensWindow("mnuAdesaoIVACaixa", "Adesão ao regime de IVA de Caixa...", "TRICForm", false);
    // The entry is untagged (tag1 is false), so this flag alone hides it from users who do not see
    // values.
    adesao.hiddenWhenRestricted = true;
    MenuItemSpec setup = ForAction("mnuConfigurarPrograma", "SetupProgram", true, "Configurar programa");
    setup.hiddenWhenRestricted = true;
    m.push_back({"mnuFicheiros", "&Ficheiros", false,
                 {setup,
                  OpensWindow("mnuCabecalhos", "Cabeçalhos de impressão...", "TCabecalhoForm", true),
                  adesao,
                  Own("xInteg", QString(), false),
                  ForAction("mnuSair", "Sair", false)}});

    m.push_back({"mnuIrPara", "&Ir para", false,
                 {ForAction("mnuInicio", "Inicio", false),
                  ForAction("mnuEntidades", "Entidades", false),
                  ForAction("mnuFacturacao", "Facturacao", false),
                  ForAction("mnuContasCorrentes", "CCorr", true)}});

    // Starts as an entry without a target and is then turned into a link. The object name in the
    // requirement and the one inside the link must stay the same.
    MenuItemSpec marcas = Own("mnuEditorMarcas", "Editor de Marcas", false, {Need::EditObject, "PROMAR"});
    marcas.effect = Effect::Link;
    marcas.target = "!=edit,obj=PROMAR";
    m.push_back({"mnuStocks", "Stocks", false,
                 {ForAction("mnuProdutos", "acSPR", false), ForAction("mnuTabelasPrecos", "acPROTBL", true), marcas}});

    // The menu itself is tagged, so MenuShown turns it down as a whole for a restricted user, even
    // though a few of its entries are untagged.
    m.push_back({"mnuListagens", "Listagens", true,
                 {OpensWindow("mnuListEntidades", "Entidades...", "TEntReportForm", true),
                  OpensWindow("mnuEmailsEntidades", "Emails de entidades (excel)", "ExportEntityEmailsToExcel", false),
                  ForAction("mnuListFacturacao", "ListFacturas", true, "Facturação..."),
                  OpensWindow("mnuMapaCobrancas", "Mapa de cobranças por mês...", "TMapaCobrancas", true),
                  ForAction("mnuListSaldos", "Saldos", true, "Saldos..."),
                  // The statements of every client at once.
                  OpensWindow("mnuExtractos", "Extractos (todos os clientes)...", "TExtractosForm", true),
                  OpensWindow("mnuRecap", "Saldos recapitulativos...", "TRecapForm", true),
                  OpensWindow("mnuListMovs", "Listagem de movimentos...", "TListMovsForm", true),
                  OpensWindow("mnuProdutosExcel", "Listagem de completa de Produtos (Excel)", "ExportProductsToExcel",
                              false),
                  OpensWindow("mnuSaft", "SAF-T PT 1.04 Portaria 302/2016", "Tsaft2013Form", true),
                  // The earlier file, for periods that must still be delivered in that version.
                  OpensWindow("mnuSaftAntigo", "Antigo SAF-T PT", "TsaftForm", true)}});

    m.push_back({"mnuTransporte", "Transporte", false,
                 {OpensWindow("mnuMultiSaft", "Criar SAF-T com múltiplos documentos de transporte", "TMOGMultiSaftForm",
                              false),
                  OpensWindow("mnuMOGResult", "Importar Resultado de Processamento de Ficheiro", "TMOGResultForm", false),
                  Own("mnuAcertarRelogio", "Acertar relógio do computador", false)}});

    m.push_back({"mnuTabelas", "Tabelas", true,
                 {OpensWindow("mnuIVA", "IVA", "TIVAForm", true),
                  ForAction("mnuMoedas", "Moedas", true),
                  OpensWindow("mnuTabelasFacturacao", "Tabelas de facturação", "TTabelasForm", true),
                  OpensWindow("mnuPaises", "Países...", "TPaisesForm", true),
                  OpensWindow("mnuProjectos", "Projectos internos...", "TProjForm", true),
                  OpensWindow("mnuTiposEntidades", "Tipos de Entidades/Contas", "TENTRolEditForm", true),
                  OpensWindow("mnuIsencoes", "Isenções (IVA)", "TIVAISEForm", true)}});

    m.push_back({"mnuUtil", "Util", true,
                 {ForAction("mnuRecalculaSaldos", "RecalculaSaldos", true),
                  ForAction("mnuRecalcFac", "RecalcFac", true),
                  Own("mnuAplicarHotfix", "Aplicar Hotfix", true, {Need::Hotfix, {}}),
                  Own("mnuGerarPDFs", "(re)Gerar PDFs para integração, últimos 30 dias...", false)}});
    return m;
}

} // namespace

const std::vector<ActionSpec> &MainActions()
{
    // Built on the first call and never changed afterwards, so references and pointers into the
    // vector stay valid until static destruction at program exit.
    static const std::vector<ActionSpec> actions = BuildActions();
    return actions;
}

const std::vector<MenuSpec> &MainMenus()
{
    static const std::vector<MenuSpec> menus = BuildMenus();
    return menus;
}

// Returns a pointer into the static table, which the caller must not delete, or null when no
// action has exactly this name.
const ActionSpec *FindMainAction(const QString &name)
{
    for (const ActionSpec &a : MainActions())
        if (a.name == name)
            return &a;
    return nullptr;
}

bool MenuItemShown(const MenuItemSpec &item, bool seesValues)
{
    // Either flag is enough to hide the entry from a restricted user. With seesValues false,
    // mnuSair (no flag) is shown, while mnuAdesaoIVACaixa (hiddenWhenRestricted without tag1) is
    // not.
    return seesValues || !(item.tag1 || item.hiddenWhenRestricted);
}

bool MenuShown(const MenuSpec &menu, bool seesValues)
{
    return seesValues || !menu.tag1;
}

bool NeedMet(const Requirement &requirement, const Availability &availability)
{
    // A callback that was not set counts as a requirement not met; calling an empty std::function
    // would throw.
    const auto ask = [&](const std::function<bool(const QString &)> &f) { return f && f(requirement.name); };
    switch (requirement.need) {
    case Need::Nothing:
        return true;
    case Need::Opener:
        return ask(availability.opener);
    case Need::Command:
        return ask(availability.command);
    case Need::EditObject:
        return ask(availability.editObject);
    case Need::Page:
        return ask(availability.page);
    // The hotfix check takes no name, so it does not go through ask, but it has the same guard
    // against an unset callback.
    case Need::Hotfix:
        return availability.hotfix && availability.hotfix();
    }
    // Reached only by a value outside the cases above, which is treated as not met.
    return false;
}

QString FacturacaoLink(int currentEntity)
{
    // Entity 0 means that none is selected, so the link leads to the general page instead of one
    // entity's documents.
    if (currentEntity == 0)
        return QStringLiteral("FAC");
    return EntityDocumentsLink(currentEntity);
}

QString CCorrLink(int currentEntity)
{
    return EntityCurrentAccountLink(currentEntity);
}

// The comparison is plain text equality, with no ordering of versions. For program version "2.1",
// the answer "UNKNOWN" gives "TOLMAR 2.1 (?)", "2.1" gives "TOLMAR 2.1", and "2.2" gives "Nova
// versão disponível: 2.2".
QString UpdateResultText(const QString &answer, const QString &programVersion)
{
    if (answer == QLatin1String("UNKNOWN"))
        return QStringLiteral("TOLMAR ") + programVersion + QStringLiteral(" (?)");
    if (answer == programVersion)
        return QStringLiteral("TOLMAR ") + programVersion;
    return QStringLiteral("Nova versão disponível: ") + answer;
}

// Makes typed ids comparable whatever their case or outer spaces: " ab12 " becomes "AB12". Spaces
// inside are kept, and blank input becomes an empty string.
QString NormaliseHotfixId(const QString &typed)
{
    return typed.trimmed().toUpper();
}

QString ClockQuestion(const QString &timeServer)
{
    return QStringLiteral("Confirma acertar a hora do relógio deste computador?\r"
                          "Necessita de estar ligado à Internet para executar esta operação.\r"
                          "Servidor de tempo: ")
        + timeServer + QLatin1Char('.');
}

// Type 1 has a caption but an empty second value, so an empty second value does not by itself mean
// there is no entry. Types not listed give an entry with both empty.
IntegrationEntry IntegrationEntryFor(int integType)
{
    switch (integType) {
    case 1:
        return {QStringLiteral("Criar documentos a partir de Excel"), QString()};
    case 2:
        return {QStringLiteral("Criar documentos de sistema externo (Qor)"), QStringLiteral("QorIntegration")};
    case 3:
        return {QStringLiteral("Criar documentos de sistema externo (xnet)"), QStringLiteral("XnetIntegration")};
    default:
        return {};
    }
}

CollectionsMapPeriod CollectionsMapFor(const QDate &day)
{
    CollectionsMapPeriod p;
    // Only the year and month of the day enter the code: 15 March 2024 gives "M202403" and the
    // title "Mapa de cobranças, 2024/03". The capital MM matters, since Qt reads lower-case mm as
    // minutes.
    PeriodCodeToRange(QStringLiteral("M") + day.toString(QStringLiteral("yyyyMM")), p.first, p.last);
    p.title = QStringLiteral("Mapa de cobranças, ") + day.toString(QStringLiteral("yyyy/MM"));
    return p;
}

// Gives the Serie of each FAC row of type FT or ND, in Serie order and joined by commas without
// spaces. Rows "A1" and "A2" give "A1,A2"; no rows give an empty string.
QString InvoiceBalanceKeys(SqlConnection &db)
{
    QStringList keys;
    for (const QVariantList &row :
         db.Select(QStringLiteral("SELECT Serie FROM FAC WHERE Tipo IN ('FT', 'ND') ORDER BY Serie")))
        keys << row.at(0).toString();
    return keys.join(QLatin1Char(','));
}

} // namespace tolmar
