/*
 * Runs the dialog that posts manual movements one after another. The constructor builds the
 * fields, fills them and then connects their signals; from there each change refreshes the day
 * count or the balance preview. Entered turns the widgets into a ManualMovement, which both the
 * preview and LancarClick use. LancarClick passes it through the check and the questions to
 * PostManualMovement, then lists it and clears the fields for the next one. m_balance caches the
 * stored balance, so CurrencyChanged must reload it whenever the currency or the account's
 * movements change.
 */
#include "cconewform.h"

#include "dcco.h"
#include "fieldbindings.h"
#include "ktcore.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace tolmar {

namespace {

constexpr int kBalloonMs = 5000;
constexpr int kDescriptionLength = 100;

QDateEdit *MakeDateEdit(const QString &name)
{
    auto *edit = new QDateEdit;
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QtDateFormat(ShortDateFormat()));
    return edit;
}

// The value typed, with "," or "." as decimal point; zero when it is not a number.
Currency TypedValue(const QString &text)
{
    // "1 250,5" becomes "1250.5" before conversion. Text that cannot be converted ends up as zero,
    // which ManualMovementRefusal later turns down.
    QString plain = text.trimmed();
    plain.remove(QLatin1Char(' '));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const Currency value = Currency::fromString(plain, &ok);
    return ok ? value : Currency();
}

QTableWidgetItem *AmountItem(Currency value)
{
    auto *item = new QTableWidgetItem(FormatNumber(2, true, value));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

QString TypedIdName(TD &td, const QString &typedId)
{
    if (TC *core = TC::Instance())
        return core->DOBJName(typedId);
    return td.DObjName(typedId);
}

TCCONewForm::TCCONewForm(TD &td, TDCCO &accounts, const QString &parent, const QString &type, const QString &currency,
                         QWidget *owner)
    : QDialog(owner), m_td(td), m_accounts(accounts), m_parent(parent), m_type(type), m_currency(currency)
{
    setObjectName(QStringLiteral("CCONewForm"));
    setWindowTitle(QStringLiteral("Novo movimento"));
    // The dialog calls this member and not ShowBalloon directly, so assigning another function
    // replaces both of its balloons.
    showBalloon = [this](QWidget *near, const Balloon &balloon) { ShowBalloon(near, balloon); };

    m_conta = new QLineEdit;
    m_conta->setObjectName(QStringLiteral("Conta"));
    m_conta->setReadOnly(true);
    m_moe = new QComboBox;
    m_moe->setObjectName(QStringLiteral("rxMOE"));
    for (const QVariantList &row : td.DB().Select(QStringLiteral("SELECT Serie FROM MOE ORDER BY Serie")))
        m_moe->addItem(row.value(0).toString());
    // The combo box is not editable, so setCurrentText can pick existing entries only. An account
    // currency absent from MOE is added, or another currency would stay selected.
    if (m_moe->findText(currency) < 0)
        m_moe->addItem(currency);
    m_date = MakeDateEdit(QStringLiteral("DT"));
    m_valueDate = MakeDateEdit(QStringLiteral("DT_VALOR"));
    m_days = new QLabel;
    m_days->setObjectName(QStringLiteral("Dias"));
    m_description = new QLineEdit;
    m_description->setObjectName(QStringLiteral("Descricao"));
    m_description->setMaxLength(kDescriptionLength);

    auto *flowBox = new QGroupBox;
    flowBox->setObjectName(QStringLiteral("xFlow"));
    m_debit = new QRadioButton(QStringLiteral("&Débito"), flowBox);
    m_credit = new QRadioButton(QStringLiteral("&Crédito"), flowBox);
    m_flow = new QButtonGroup(this);
    m_flow->addButton(m_debit);
    m_flow->addButton(m_credit);
    m_debit->setChecked(true);
    auto *flowLayout = new QHBoxLayout(flowBox);
    flowLayout->addWidget(m_debit);
    flowLayout->addWidget(m_credit);

    m_value = new QLineEdit;
    m_value->setObjectName(QStringLiteral("Valor"));
    m_value->setAlignment(Qt::AlignRight);
    m_saldo = new QLineEdit;
    m_saldo->setObjectName(QStringLiteral("Saldo"));
    m_saldo->setReadOnly(true);
    m_saldo->setAlignment(Qt::AlignRight);

    auto *valueDateRow = new QHBoxLayout;
    valueDateRow->addWidget(m_valueDate);
    valueDateRow->addWidget(m_days, 1);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Conta"), m_conta);
    form->addRow(QStringLiteral("Moeda"), m_moe);
    form->addRow(QStringLiteral("Data"), m_date);
    form->addRow(QStringLiteral("Data valor"), valueDateRow);
    form->addRow(QStringLiteral("Descrição"), m_description);
    form->addRow(QString(), flowBox);
    form->addRow(QStringLiteral("Valor"), m_value);
    form->addRow(QStringLiteral("Saldo"), m_saldo);

    m_post = new QPushButton(QStringLiteral("Lançar"));
    m_post->setObjectName(QStringLiteral("Lancar"));
    // Enter in a field presses this button; LancarClick still asks before it posts.
    m_post->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Sair"));
    m_close->setObjectName(QStringLiteral("Sair"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_post);
    buttons->addWidget(m_close);

    m_posted = new QTableWidget(0, 5);
    m_posted->setObjectName(QStringLiteral("MovimentosLancados"));
    m_posted->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Data Val."), QStringLiteral("Descrição"),
                                         QStringLiteral("Débito"), QStringLiteral("Crédito")});
    m_posted->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_posted->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_posted->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_posted->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("Movimentos lançados")));
    layout->addWidget(m_posted, 1);
    resize(560, 480);

    // On show: the account, its currency, today and the balance (read, never created here).
    m_conta->setText(m_accounts.AccountTypeName(type) + QStringLiteral(" / ") + TypedIdName(td, parent));
    m_moe->setCurrentText(currency);
    // Both dates start from one reading, so the day count opens at 0 even around midnight.
    const QDate today = td.Now().date();
    m_date->setDate(today);
    m_valueDate->setDate(today);
    ValueDateChanged();
    // Called by hand because the signals are not connected yet. It loads m_balance before the
    // first preview, and filling the fields above triggered no handler.
    CurrencyChanged();

    // Wraps a handler in a callable without parameters, which Qt accepts for signals that carry
    // arguments. The handlers therefore read the widgets instead of the signal's values. The
    // function is moved into the returned lambda, so it outlives this constructor.
    const auto guarded = [](std::function<void()> run) { return [run = std::move(run)] { RunGuarded(run); }; };
    connect(m_date, &QDateEdit::dateChanged, this, guarded([this] { DateChanged(); }));
    connect(m_valueDate, &QDateEdit::dateChanged, this, guarded([this] { ValueDateChanged(); }));
    // editingFinished comes on Enter or when the field loses focus, so the balloon does not appear
    // for dates passed through while typing.
    connect(m_valueDate, &QDateEdit::editingFinished, this, guarded([this] { LeaveValueDate(); }));
    connect(m_moe, &QComboBox::currentTextChanged, this, guarded([this] { CurrencyChanged(); }));
    connect(m_value, &QLineEdit::textChanged, this, guarded([this] { UpdatePreview(); }));
    // The group reports the button released as well as the one pressed, so one choice refreshes
    // the preview twice.
    connect(m_flow, &QButtonGroup::buttonToggled, this, guarded([this] { UpdatePreview(); }));
    connect(m_post, &QPushButton::clicked, this, guarded([this] { LancarClick(); }));
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

// Reads the widgets afresh and checks nothing: an unusable value arrives as zero. The debit button
// alone tells the direction, because the two buttons exclude each other.
ManualMovement TCCONewForm::Entered() const
{
    ManualMovement m;
    m.date = m_date->date();
    m.valueDate = m_valueDate->date();
    m.description = m_description->text();
    m.value = TypedValue(m_value->text());
    m.debit = m_debit->isChecked();
    m.currency = m_moe->currentText();
    return m;
}

void TCCONewForm::DateChanged()
{
    // A new date replaces whatever value date was chosen before, so a different value date has to
    // be entered after the date.
    m_valueDate->setDate(m_date->date());
    // setDate emits nothing when the value date already matches. With 1 March and 4 March entered,
    // changing the date to 4 March would otherwise leave "(3 dias)" on the label.
    ValueDateChanged();
}

void TCCONewForm::ValueDateChanged()
{
    const qint64 days = ValueDateDays(m_date->date(), m_valueDate->date());
    m_days->setText(ValueDateDaysText(days));
    m_days->setStyleSheet(days < 0 ? QStringLiteral("color: red;") : QString());
}

// This warns without blocking. A value date before the date is refused later by
// ManualMovementRefusal, while one more than 30 days after it can still be posted.
void TCCONewForm::LeaveValueDate()
{
    const Balloon balloon = ValueDateBalloon(ValueDateDays(m_date->date(), m_valueDate->date()));
    if (balloon.IsEmpty())
        return;
    if (balloon.beep)
        Beep();
    showBalloon(m_valueDate, balloon);
}

void TCCONewForm::CurrencyChanged()
{
    // The balance is read here and kept, so that UpdatePreview can run on each keystroke without a
    // query.
    m_balance = AccountBalance(m_accounts.Connection(), m_parent, m_type, m_moe->currentText());
    UpdatePreview();
}

void TCCONewForm::UpdatePreview()
{
    const ManualMovement m = Entered();
    // With a balance of 100, typing "25,5" as a credit shows 74.50 and the chosen currency. While
    // the value is not a number it counts as zero, and the current balance shows.
    m_saldo->setText(FormatNumber(2, true, PreviewBalance(m_balance, m.value, m.debit)) + QLatin1Char(' ') + m.currency);
}

void TCCONewForm::LancarClick()
{
    // One snapshot serves the check, the questions, the posting and the list, so what is posted is
    // what the user confirmed.
    const ManualMovement m = Entered();
    if (const QString refusal = ManualMovementRefusal(m); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    // Compared with the currency the dialog was opened for, not the last one posted, so each
    // movement in another currency is confirmed again.
    if (m.currency != m_currency && !AskYesNo(CurrencyChangeQuestion(m_currency, m.currency)))
        return;
    if (!AskYesNo(PostQuestion(m)))
        return;
    // If posting throws, the lines below are skipped: no row is listed and the entry stays in the
    // fields.
    PostManualMovement(m_accounts, m_parent, m_type, m);
    AddPostedRow(m);
    m_description->clear();
    // Clearing refreshes the preview from the old m_balance; CurrencyChanged below reads the new
    // one. Dates, currency and direction stay for the next movement.
    m_value->clear();
    m_date->setFocus();
    CurrencyChanged();
    showBalloon(m_close, PostedBalloon());
}

void TCCONewForm::AddPostedRow(const ManualMovement &m)
{
    const int row = m_posted->rowCount();
    m_posted->insertRow(row);
    m_posted->setItem(row, 0, new QTableWidgetItem(FormatShortDate(m.date)));
    m_posted->setItem(row, 1, new QTableWidgetItem(FormatShortDate(m.valueDate)));
    // The table takes ownership of the items. Rows are built from the confirmed entry, not read
    // back from the database.
    m_posted->setItem(row, 2, new QTableWidgetItem(m.description.left(kDescriptionLength)));
    m_posted->setItem(row, 3, AmountItem(m.debit ? m.value : Currency()));
    m_posted->setItem(row, 4, AmountItem(m.debit ? Currency() : m.value));
}

void TCCONewForm::ShowBalloon(QWidget *near, const Balloon &balloon)
{
    // The tool tip is rich text, so title and text are escaped to keep characters such as "<" from
    // being read as markup.
    const QString text = QStringLiteral("<b>") + balloon.title.toHtmlEscaped() + QStringLiteral("</b><br>")
        + balloon.text.toHtmlEscaped();
    // The balloon is anchored at the middle of the control's lower edge: for a control 200 wide
    // and 24 high that is the point (100, 24), mapped to the screen.
    QToolTip::showText(near->mapToGlobal(QPoint(near->width() / 2, near->height())), text, near, QRect(), kBalloonMs);
}

void ShowNewAccountMovement(QWidget *owner, TD &td, TDCCO &accounts, const QString &parent, const QString &type,
                            const QString &currency)
{
    TCCONewForm form(td, accounts, parent, type, currency, owner);
    // The call returns when the dialog closes. Its result is not needed, since each movement was
    // stored when it was confirmed; closing does not undo any.
    form.exec();
}

} // namespace tolmar
