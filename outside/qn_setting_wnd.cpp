/*
 * Shows the settings of a profile in a modal dialog and writes them back on OK. The constructor
 * fills the widgets from the profile, with a default for each missing key. Colours are held in
 * `m_colors`, with the buttons as mere swatches; the other settings live in their widgets until
 * `Save` reads them. `accept` closes the window after a successful `Save`, and Cancel leaves the
 * profile untouched. The marker and search widgets are created for kind 0 alone, so code that uses
 * their pointers must make the same test.
 */
#include "outside/qn_setting_wnd.h"

#include "framework/ask.h"
#include "outside/qntools.h"
#include "outside/tools_draw.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr const char* kGlobal = "GLOBAL";
constexpr const char* kSearch = "SearchSettings";

// `key` serves three purposes: the name in the profile, the index into the colour maps and the
// object name of the button. `def` is in the same packed form as the stored number.
struct ColorKey {
    const char* key;
    const char* label;
    uint32_t def;
};

// The defaults are decimal, as they appear in the profile: 65280 is 255 in the middle byte, and
// 13158600 is 200 in each of the three bytes.
constexpr ColorKey kColorKeys[] = {
    {"ClrOfCycleOpen", "開口経路", 38400},
    {"ClrOfCycleClose", "閉口経路", 38400},
    {"ClrOfMeanCycleOpen", "平均開口経路", 255},
    {"ClrOfMeanCycleClose", "平均閉口経路", 255},
    {"ClrOfCycleBk", "背景", 0},
    {"ClrOfText", "文字", 65280},
    {"ClrOfGridLine", "グリッド線", 13158600},
};

} // namespace

int OpenQNSettingWnd(int kind, QWidget* parent) {
    CQNSettingWnd wnd(kind, CProfile(CQNTools::GetProfilePath()), parent);
    // `exec` returns Accepted only through `CQNSettingWnd::accept`, which gets that far after a
    // successful save.
    return wnd.exec() == QDialog::Accepted ? 1 : 0;
}

CQNSettingWnd::CQNSettingWnd(int kind, CProfile profile, QWidget* parent)
    : QDialog(parent), m_nKind(kind), m_profile(std::move(profile)) {
    setObjectName(QStringLiteral("QNSettingWnd"));
    setWindowTitle(QStringLiteral("環境設定"));
    // Widgets and layouts made here belong to their Qt parents and are destroyed with the dialog,
    // so nothing deletes them by hand.
    auto* layout = new QVBoxLayout(this);

    auto* colours = new QGroupBox(QStringLiteral("表示色"), this);
    auto* colourForm = new QFormLayout(colours);
    for (const ColorKey& c : kColorKeys)
        AddColorRow(colourForm, c.key, QString::fromUtf8(c.label), c.def);
    layout->addWidget(colours);

    auto* view = new QGroupBox(QStringLiteral("グリッド・グラフ"), this);
    auto* viewForm = new QFormLayout(view);
    m_pGridUnit = new QComboBox(view);
    m_pGridUnit->setObjectName(QStringLiteral("GridUnit"));
    m_pGridUnit->addItems({QStringLiteral("1mm"), QStringLiteral("5mm")});
    // Any non-zero number selects the second entry, so a stored 5 shows "5mm" just as 1 does; a
    // missing key does too.
    m_pGridUnit->setCurrentIndex(m_profile.GetProfileInt(kGlobal, "GridUnit", 1) != 0 ? 1 : 0);
    viewForm->addRow(QStringLiteral("グリッド単位"), m_pGridUnit);
    m_pGraphSize = new QSpinBox(view);
    m_pGraphSize->setObjectName(QStringLiteral("GraphSize"));
    m_pGraphSize->setRange(0, 1000);
    // Qt shows this text in place of the number at the minimum of the range, so 0 reads as
    // automatic.
    m_pGraphSize->setSpecialValueText(QStringLiteral("自動"));
    m_pGraphSize->setSuffix(QStringLiteral(" mm"));
    // `setValue` limits the number to the range set above, so the range has to come first: a
    // stored 5000 shows as 1000.
    m_pGraphSize->setValue(m_profile.GetProfileInt(kGlobal, "GraphSize", 0));
    viewForm->addRow(QStringLiteral("グラフサイズ"), m_pGraphSize);
    layout->addWidget(view);

    // For other kinds these members stay null, and `Save` leaves their keys in the profile as they
    // are.
    if (m_nKind == 0) {
        auto* markers = new QGroupBox(QStringLiteral("マーカー構成"), this);
        auto* markerForm = new QFormLayout(markers);
        m_pChaseHorz = new QCheckBox(QStringLiteral("水平面追尾（上顎右・上顎左）"), markers);
        m_pChaseHorz->setObjectName(QStringLiteral("ChaseHorz"));
        m_pChaseHorz->setChecked(m_profile.GetProfileInt(kGlobal, "ChaseHorz", 0) != 0);
        markerForm->addRow(m_pChaseHorz);
        m_pPointUsed = new QSpinBox(markers);
        m_pPointUsed->setObjectName(QStringLiteral("POINTUSED"));
        m_pPointUsed->setRange(1, 30);
        m_pPointUsed->setValue(std::clamp(m_profile.GetProfileInt(kGlobal, "POINTUSED", 1), 1, 30));
        markerForm->addRow(QStringLiteral("下顎マーカー数"), m_pPointUsed);
        layout->addWidget(markers);

        auto* search = new QGroupBox(QStringLiteral("検出設定"), this);
        auto* searchForm = new QFormLayout(search);
        m_pAV = new QDoubleSpinBox(search);
        m_pAV->setObjectName(QStringLiteral("AV"));
        m_pAV->setRange(0, 100);
        // The precision must be set before the value, because the spin box rounds what it is given
        // to its current number of decimals.
        m_pAV->setDecimals(1);
        m_pAV->setSuffix(QStringLiteral(" %"));
        // `atof` gives 0 for text that does not start with a number; a missing key is read as
        // "80".
        m_pAV->setValue(std::atof(m_profile.GetProfileString(kSearch, "AV", "80").c_str()));
        searchForm->addRow(QStringLiteral("マーカーの判定率"), m_pAV);
        m_pCAV = new QSpinBox(search);
        m_pCAV->setObjectName(QStringLiteral("CAV"));
        m_pCAV->setRange(0, 255);
        m_pCAV->setValue(std::clamp(m_profile.GetProfileInt(kSearch, "CAV", 60), 0, 255));
        searchForm->addRow(QStringLiteral("色の許容値"), m_pCAV);
        m_pDetectMode = new QComboBox(search);
        m_pDetectMode->setObjectName(QStringLiteral("DetectingMode"));
        m_pDetectMode->addItems(
            {QStringLiteral("モード A"), QStringLiteral("モード B"), QStringLiteral("モード C")});
        // An index outside the list would leave the box without a selection, and `Save` would then
        // store -1.
        m_pDetectMode->setCurrentIndex(
            std::clamp(m_profile.GetProfileInt(kSearch, "DetectingMode", 0), 0, 2));
        searchForm->addRow(QStringLiteral("検出モード"), m_pDetectMode);
        layout->addWidget(search);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CQNSettingWnd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CQNSettingWnd::reject);
    layout->addWidget(buttons);
}

void CQNSettingWnd::AddColorRow(QFormLayout* form, const char* key, const QString& label,
                                uint32_t def) {
    const int stored = m_profile.GetProfileInt(kGlobal, key, static_cast<int>(def));
    // Keeps the low 24 bits, so a stored -1 becomes 0xFFFFFF.
    m_colors[key] = static_cast<uint32_t>(stored) & 0xFFFFFF;
    auto* button = new QPushButton(form->parentWidget());
    button->setObjectName(QString::fromUtf8(key));
    button->setFixedWidth(80);
    m_colorButtons[key] = button;
    // The click handler runs long after this call, so it captures its own copy of the name instead
    // of the caller's pointer.
    const std::string name = key;
    connect(button, &QPushButton::clicked, this, [this, name, label] {
        // The colour is looked up at the click, so the picker opens on the latest choice and not
        // on the one first loaded.
        const QColor picked = QColorDialog::getColor(ColorFromRef(m_colors[name]), this, label);
        // The picker returns an invalid colour when it is cancelled; the old colour then stays.
        if (picked.isValid())
            SetColor(name, RefFromColor(picked));
    });
    form->addRow(label, button);
    // Has to come after both map entries are set, since it takes the button from one and the
    // colour from the other.
    ShowColor(key);
}

void CQNSettingWnd::ShowColor(const std::string& key) {
    auto it = m_colorButtons.find(key);
    if (it == m_colorButtons.end())
        return;
    const QColor c = ColorFromRef(m_colors[key]);
    it->second->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

uint32_t CQNSettingWnd::Color(const std::string& key) const {
    auto it = m_colors.find(key);
    // An unknown key gives 0, which is also a valid colour, so the result does not tell the two
    // apart.
    return it == m_colors.end() ? 0 : it->second;
}

void CQNSettingWnd::SetColor(const std::string& key, uint32_t value) {
    // Unknown keys are ignored because `Save` writes whatever `m_colors` holds; adding one here
    // would put a stray key into the profile.
    if (m_colors.count(key) == 0)
        return;
    m_colors[key] = value & 0xFFFFFF;
    ShowColor(key);
}

// Each write stands to the left of `&& ok`, so it is carried out even after an earlier one failed.
// The settings are written one at a time, and a false result can therefore leave some of them
// stored.
bool CQNSettingWnd::Save() const {
    bool ok = true;
    for (const auto& [key, value] : m_colors)
        ok = m_profile.WriteProfileInt(kGlobal, key, static_cast<int>(value)) && ok;
    ok = m_profile.WriteProfileInt(kGlobal, "GridUnit", m_pGridUnit->currentIndex()) && ok;
    ok = m_profile.WriteProfileInt(kGlobal, "GraphSize", m_pGraphSize->value()) && ok;
    // The same test as in the constructor; for other kinds the pointers below are null.
    if (m_nKind == 0) {
        ok = m_profile.WriteProfileInt(kGlobal, "ChaseHorz", m_pChaseHorz->isChecked() ? 1 : 0) &&
             ok;
        ok = m_profile.WriteProfileInt(kGlobal, "POINTUSED", m_pPointUsed->value()) && ok;
        // `QString::number` drops trailing zeros and uses a point whatever the locale: 80.0 is
        // stored as "80" and 82.5 as "82.5".
        ok = m_profile.WriteProfileString(kSearch, "AV",
                                          QString::number(m_pAV->value()).toStdString()) &&
             ok;
        ok = m_profile.WriteProfileInt(kSearch, "CAV", m_pCAV->value()) && ok;
        ok = m_profile.WriteProfileInt(kSearch, "DetectingMode", m_pDetectMode->currentIndex()) &&
             ok;
    }
    return ok;
}

void CQNSettingWnd::accept() {
    if (!Save()) {
        fw::Ask(QStringLiteral("設定ファイルに書き込めませんでした。\n%1")
                    .arg(QString::fromStdString(m_profile.path().string())),
                fw::kOk | fw::kIconStop, this);
        // The window stays open with the entered values, so the user can try again or cancel.
        return;
    }
    QDialog::accept();
}
