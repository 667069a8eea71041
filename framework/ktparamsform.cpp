/*
 * Builds and runs a modal dialog that edits settings, one row per described field. AddField only
 * records descriptions; the widgets are made at the first show, where showEvent runs BuildRows and
 * then LoadValues. From then on m_fields ties each description to its editor, and its loaded flag
 * tells WriteValues which values may be stored. OK writes the values back under the keys they were
 * read from, while any other way out leaves the settings alone. Fields therefore have to be added
 * before Execute.
 */
#include "ktparamsform.h"

#include "ktapplication.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktwin7.h"
#include "paramlookup.h"
#include "prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

namespace tolmar {

namespace {

// The lowest date a date box holds stands for "no date": day 0, which the values keep for none.
const QDate kNoDate = DayNumberToDate(0);
// Money boxes take what Currency holds comfortably as a double without losing a ten-thousandth.
constexpr double kMoneyLimit = 99999999999.0;
// The strip below the scroll area: the scroll area's height and the buttons' top are both worked
// out from it.
constexpr int kButtonsHeight = 40;
constexpr int kRadioHeight = 15;

// The one widget that edits a field and takes its place in the row; null for a type without one.
QWidget *EditorWidget(const TKTParamsForm::Editors &e)
{
    // The radio buttons are reached through their group box, as a QButtonGroup is not a widget and
    // has no place in the row.
    for (QWidget *w : {static_cast<QWidget *>(e.edit), static_cast<QWidget *>(e.date), static_cast<QWidget *>(e.number),
                       static_cast<QWidget *>(e.check), static_cast<QWidget *>(e.radioBox), static_cast<QWidget *>(e.lookup)}) {
        if (w)
            return w;
    }
    return nullptr;
}

} // namespace

// Makes only the fixed frame: the scroll area, the hidden help glyph and the two buttons. The
// settings object is held by reference, so it has to outlive the dialog.
TKTParamsForm::TKTParamsForm(const QString &caption, TKTConfig &values, const QString &prefix, QWidget *parent)
    : QDialog(parent)
    , m_values(values)
    , m_prefix(prefix)
{
    setObjectName(QStringLiteral("KTParamsForm"));
    setWindowTitle(caption);
    setFixedSize(kParamClientWidth, kParamClientHeight);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_scroll->setGeometry(0, 0, kParamClientWidth, kParamClientHeight - kButtonsHeight);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("Rows"));
    // The height stays 0 until BuildRows knows the sum of the rows. The scroll area takes
    // ownership of this widget in setWidget, which is why it is made without a parent.
    m_rows->resize(kParamClientWidth - kParamRowMargin, 0);
    m_scroll->setWidget(m_rows);

    m_defbutton = new QToolButton(this);
    m_defbutton->setObjectName(QStringLiteral("defbutton"));
    m_defbutton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    m_defbutton->hide();

    const int buttonTop = kParamClientHeight - kButtonsHeight + 8;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    // The buttons are placed from the right edge: OK ends 95 pixels before it (170 - 75), 8 pixels
    // short of Cancel, which ends 12 pixels before the edge.
    m_ok->setGeometry(kParamClientWidth - 170, buttonTop, 75, 25);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setGeometry(kParamClientWidth - 87, buttonTop, 75, 25);
    connect(m_ok, &QPushButton::clicked, this, [this] { DeliverGuarded([this] { OKClick(); return true; }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { DeliverGuarded([this] { CancelClick(); return true; }); });

    SetVistaFonts(this);
}

TKTParamsForm::~TKTParamsForm() = default;

// A field added after the first show gets no row, and as it is never loaded, OK does not write it.
void TKTParamsForm::AddField(const QString &name, const QString &caption, const QString &type,
                             const QString &parameters, const QString &help, TDataSource *lookupSource)
{
    FieldRow field;
    field.description = MakeParamField(name, caption, type, parameters, help);
    field.lookupSource = lookupSource;
    m_fields.push_back(std::move(field));
}

int TKTParamsForm::Execute()
{
    // Reset for each run, so closing with Esc or the window's own button gives 0 even after an
    // earlier run ended with OK.
    m_result = 0;
    exec();
    return m_result;
}

void TKTParamsForm::defbuttonClick(int fieldIndex)
{
    // An index outside the list is ignored here, as Field would throw for it.
    if (fieldIndex >= 0 && fieldIndex < FieldCount())
        ShowMessage(Field(fieldIndex).help);
}

void TKTParamsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Shown again, the dialog is centred again but keeps its rows and what their editors hold.
    if (m_built)
        return;
    // Set before the work, so a failed build is not repeated on top of the rows it already made.
    // If BuildRows fails, LoadValues does not run, every field stays unloaded and OK stores
    // nothing.
    m_built = true;
    // Errors go to the application's handler: Qt's dispatch cannot carry them.
    DeliverGuarded([this] {
        BuildRows();
        LoadValues();
        return true;
    });
}

// Stacks the rows from the top by the height each one ended up with: rows 30 and 45 pixels high
// start at 0 and 30 and give a total of 75.
void TKTParamsForm::BuildRows()
{
    const int rowWidth = kParamClientWidth - kParamRowMargin;
    const int captionWidth = CaptionColumnWidth(rowWidth);
    int top = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QWidget *row = BuildRow(m_fields[i], static_cast<int>(i), top, rowWidth, captionWidth);
        top += row->height();
    }
    // The scroll area does not resize its widget by itself, so its scroll range comes from this
    // height.
    m_rows->resize(rowWidth, top);
}

// Measures each word with a space after it and adds 8 pixels. In a row 400 wide, a longest word of
// 130 gives 138, while one of 230 would give 238 and is held at 200. Check fields are left out
// because their caption is not in this column.
int TKTParamsForm::CaptionColumnWidth(int rowWidth) const
{
    const QFontMetrics metrics(font());
    int width = kParamCaptionWidth;
    // Captions wrap between words: only a word that does not fit widens the column.
    for (const FieldRow &field : m_fields)
        if (field.description.Type() != ParamType::Check)
            for (const QString &word : field.description.caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                width = qMax(width, metrics.horizontalAdvance(word + QLatin1Char(' ')) + 8);
    return qMin(width, rowWidth / 2);
}

QWidget *TKTParamsForm::BuildRow(FieldRow &field, int index, int top, int rowWidth, int captionWidth)
{
    const ParamField &d = field.description;
    const ParamType type = d.Type();
    auto *row = new QFrame(m_rows);
    row->setObjectName(QStringLiteral("Row%1").arg(index + 1));
    field.row = row;

    // The editor comes before the layout, because a date box's own preferred width is one of the
    // layout's inputs.
    CreateEditor(field, row);
    const int naturalDateWidth = field.editors.date ? field.editors.date->sizeHint().width() : 0;
    const int choices = static_cast<int>(RadioChoicesOf(d).size());
    ParamRowGeometry g = LayoutParamRow(type, rowWidth, choices, naturalDateWidth, captionWidth);

    // A check box carries the caption itself.
    auto *caption = new QLabel(type == ParamType::Check ? QString() : d.caption + QLatin1Char(' '), row);
    caption->setObjectName(QStringLiteral("Caption"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Has to be on before heightForWidth is asked, so that the wrapped lines are counted.
    caption->setWordWrap(true);
    // A caption that wraps to more lines than the row holds makes its row taller.
    if (const int needed = caption->heightForWidth(g.captionWidth); needed > g.captionHeight) {
        // Row and caption grow by the same amount: a caption that needs 45 pixels where 21 were
        // planned adds 24 to both. The separator and the radio box are sized afterwards and
        // follow.
        g.height += needed - g.captionHeight;
        g.captionHeight = needed;
    }
    row->setGeometry(0, top, rowWidth, g.height);
    caption->setGeometry(g.captionLeft, g.captionTop, g.captionWidth, g.captionHeight);

    auto *separator = new QFrame(row);
    separator->setObjectName(QStringLiteral("Separator"));
    separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    separator->setGeometry(g.separatorLeft, g.captionTop, 2, g.captionHeight);

    if (!d.help.isEmpty()) {
        auto *help = new QToolButton(row);
        help->setObjectName(QStringLiteral("HelpButton"));
        help->setAutoRaise(true);
        help->setFocusPolicy(Qt::NoFocus); // tabbing goes from editor to editor
        help->setIcon(m_defbutton->icon());
        help->setGeometry(g.helpLeft, g.helpTop, 22, 22);
        // The handler keeps the index and not the FieldRow, since a reference into the vector
        // would not survive its growth.
        connect(help, &QToolButton::clicked, this, [this, index] {
            DeliverGuarded([this, index] {
                defbuttonClick(index);
                return true;
            });
        });
        field.helpButton = help;
    }

    if (QWidget *editor = EditorWidget(field.editors)) {
        // The radio box fills the whole row because it holds all its choices; other editors keep
        // their natural height even when the caption made the row taller.
        const int height = field.editors.radioBox ? g.height : editor->sizeHint().height();
        editor->setGeometry(g.editorLeft, g.editorTop, g.editorWidth, height);
    }
    if (field.editors.radios) {
        for (QAbstractButton *button : field.editors.radios->buttons()) {
            const int i = field.editors.radios->id(button);
            // The button's id gives its place in the box: choice 0 is at 9 and choice 2 at 9 + 15
            // * 2 = 39. The width leaves 8 pixels on either side.
            button->setGeometry(8, 9 + kRadioHeight * i, g.editorWidth - 16, kRadioHeight);
        }
    }
    // The dialog is already showing: rows made now appear only when told to.
    row->show();
    return row;
}

// Fills the one member of Editors that suits the field's type. A field of type None gets no
// editor, so its row shows only a caption and WriteValues passes over it.
void TKTParamsForm::CreateEditor(FieldRow &field, QWidget *row)
{
    const ParamField &d = field.description;
    Editors &e = field.editors;
    switch (d.Type()) {
    case ParamType::Edit:
        e.edit = new QLineEdit(row);
        break;
    case ParamType::Date:
        e.date = new QDateEdit(row);
        e.date->setCalendarPopup(true);
        e.date->setMinimumDate(kNoDate);
        // Shown in place of the date when the box is at its minimum. It is a space because Qt
        // takes an empty text to mean that there is no special value.
        e.date->setSpecialValueText(QStringLiteral(" "));
        break;
    case ParamType::Number:
    case ParamType::Currency: {
        const ParamNumberFormat format = NumberFormatOf(d);
        e.number = new QDoubleSpinBox(row);
        e.number->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e.number->setAlignment(Qt::AlignRight);
        // The box rounds its value to this many decimals: with two of them, 12.346 becomes 12.35.
        e.number->setDecimals(format.decimals);
        // At this limit an amount is about 1e15 ten-thousandths, below the 2^53 (about 9e15) up to
        // which a double counts whole numbers exactly.
        e.number->setRange(-kMoneyLimit, kMoneyLimit);
        e.number->setGroupSeparatorShown(true);
        if (!format.unit.isEmpty())
            e.number->setSuffix(QLatin1Char(' ') + format.unit);
        e.number->setProperty("displayFormat", format.displayFormat);
        break;
    }
    case ParamType::Check:
        e.check = new QCheckBox(d.caption, row);
        break;
    case ParamType::RGroup: {
        e.radioBox = new QGroupBox(row);
        e.radios = new QButtonGroup(e.radioBox);
        const QStringList choices = RadioChoicesOf(d);
        for (int i = 0; i < choices.size(); ++i) {
            // The id is the choice's position, and it is also the number that is loaded from and
            // stored in the settings.
            e.radios->addButton(new QRadioButton(choices.at(i), e.radioBox), i);
        }
        break;
    }
    case ParamType::RXLookup:
        e.lookup = new QComboBox(row);
        e.lookupChoices = new ParamLookupModel(field.lookupSource, d.Param(QStringLiteral("lookdisplay")),
                                               d.Param(QStringLiteral("lookfield")), d.Param(QStringLiteral("emptyvalue")),
                                               d.Param(QStringLiteral("emptyname")), e.lookup);
        // Loading and writing turn keys into rows and back through this model, so it is kept in
        // the editors as well as set on the box.
        e.lookup->setModel(e.lookupChoices);
        break;
    case ParamType::None:
        break;
    }
    if (QWidget *editor = EditorWidget(e))
        editor->setObjectName(d.name);
}

// Nothing is put between the two parts, so a prefix brings its own separator: "REP_" and "FROM"
// give "REP_FROM".
QString TKTParamsForm::KeyOf(const FieldRow &field) const
{
    return m_prefix + field.description.name;
}

void TKTParamsForm::LoadValues()
{
    // Each field is guarded on its own, so one that fails does not keep the later ones from
    // loading.
    for (FieldRow &field : m_fields) {
        // A value that cannot be shown is reported, and left as it is on OK rather than replaced
        // by whatever its box holds.
        field.loaded = DeliverGuarded([this, &field] {
            LoadValue(field);
            return true;
        });
    }
}

// Picks the case by the editor that exists, and WriteValues tests them in the same order; a new
// kind of editor needs a branch in both.
void TKTParamsForm::LoadValue(const FieldRow &field)
{
    const Editors &e = field.editors;
    const QVariant value = LoadParamValue(m_values, KeyOf(field), field.description.Type());
    if (e.edit) {
        e.edit->setText(value.toString());
    } else if (e.date) {
        e.date->setDate(value.toDate().isValid() ? value.toDate() : kNoDate);
    } else if (e.number) {
        e.number->setValue(value.value<Currency>().toDouble());
    } else if (e.check) {
        e.check->setChecked(value.toBool());
    } else if (e.radios) {
        // A number that no choice has leaves all the buttons unchecked.
        if (QAbstractButton *button = e.radios->button(value.toInt()))
            button->setChecked(true);
    } else if (e.lookup && e.lookupChoices) {
        // A negative row leaves nothing selected, which WriteValues recognises as a key without a
        // record.
        e.lookup->setCurrentIndex(e.lookupChoices->RowOfKey(value.toString()));
    }
}

void TKTParamsForm::WriteValues()
{
    for (const FieldRow &field : m_fields) {
        if (!field.loaded)
            continue;
        const Editors &e = field.editors;
        QVariant value;
        if (e.edit) {
            value = e.edit->text();
        } else if (e.date) {
            // The empty box stands for "no date chosen": the value stays as it was.
            value = e.date->date() == kNoDate ? QDate() : e.date->date();
        } else if (e.number) {
            value = QVariant::fromValue(Currency(e.number->value()));
        } else if (e.check) {
            value = e.check->isChecked();
        } else if (e.radios) {
            value = e.radios->checkedId();
        } else if (e.lookup && e.lookupChoices) {
            // A value none of the records has stays as it was, unless another was chosen.
            const int row = e.lookup->currentIndex();
            // With nothing selected the stored text is read again and written back, so the setting
            // does not change.
            value = row < 0 ? m_values.ReadString(KeyOf(field)) : e.lookupChoices->KeyOfRow(row);
        } else {
            continue;
        }
        StoreParamValue(m_values, KeyOf(field), field.description.Type(), value);
    }
}

void TKTParamsForm::OKClick()
{
    // Writing comes first: if it raises, the result stays 0 and the dialog stays open, with the
    // error passed on by the guard around the click.
    WriteValues();
    m_result = 1;
    accept();
}

// Esc calls reject directly and skips this method; the 0 set in Execute covers that case.
void TKTParamsForm::CancelClick()
{
    m_result = 0;
    reject();
}

// The dialog has no parent, so the returned pointer is its only owner.
std::unique_ptr<TKTParamsForm> KTNewParamsForm(const QString &caption, TKTConfig &values, const QString &prefix)
{
    return std::make_unique<TKTParamsForm>(caption, values, prefix);
}

} // namespace tolmar
