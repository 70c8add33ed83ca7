// The application style sheet.
#include "screens/app_stylesheet.h"

namespace orvane {

namespace {

// $KEY$ is a palette colour, $fsN$ the size N scaled by the preset. Sizes written in plain px stay
// fixed under every preset: the toolbar and the badges have a fixed height that larger text would
// overflow, and the preview shows the printed page, which never scales.
// The check-box and radio indicators carry their own colours: with the themed QWidget rule, Qt's
// Fusion style draws their box in the base colour of the dark background, so an unchecked box
// vanishes and a checked one shows only a faint mark.
const char16_t STYLESHEET_TEMPLATE[] = uR"QSS(
QWidget { background: $BG$; color: $TEXT$; font-weight: 600; }
QDialog { background: $BG$; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QTextEdit, QListWidget {
  background: $SURFACE_ALT$; color: $TEXT$; border: 1px solid $BORDER_STRONG$; border-radius: 8px;
  padding: 4px 8px; font-size: $fs13$px;
}
QLineEdit:disabled, QComboBox:disabled { color: $TEXT_FAINT$; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox::down-arrow { image: url(:/orvane/widgets/arrow_down_$THEME$.xpm); width: 9px; height: 5px; }
QSpinBox, QDoubleSpinBox { padding-right: 24px; }
QSpinBox::up-button, QDoubleSpinBox::up-button {
  subcontrol-origin: border; subcontrol-position: top right; width: 20px; background: transparent;
  border: none; border-left: 1px solid $BORDER_STRONG$; border-top-right-radius: 8px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
  subcontrol-origin: border; subcontrol-position: bottom right; width: 20px; background: transparent;
  border: none; border-left: 1px solid $BORDER_STRONG$; border-bottom-right-radius: 8px;
}
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover,
QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: $HOVER_BG$; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/orvane/widgets/arrow_up_$THEME$.xpm); width: 9px; height: 5px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
  image: url(:/orvane/widgets/arrow_down_$THEME$.xpm); width: 9px; height: 5px;
}
QCheckBox::indicator, QRadioButton::indicator {
  width: 14px; height: 14px; background: $SURFACE_ALT$; border: 1px solid $BORDER_STRONG$; border-radius: 4px;
}
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: $ACCENT$; border: 1px solid $ACCENT$; }
QComboBox QAbstractItemView {
  background: $SURFACE_ALT$; border: 1px solid $BORDER_STRONG$; outline: none;
}
QComboBox QAbstractItemView::item { padding: 4px 8px; }
QComboBox QAbstractItemView::item:hover { background: $HOVER_BG$; }
QComboBox QAbstractItemView::item:selected { background: $ACCENT$; color: $ON_ACCENT$; }
QListWidget::item { padding: 4px 6px; }
QListWidget::item:hover { background: $HOVER_BG$; }
QListWidget::item:selected { background: $ACCENT$; color: $ON_ACCENT$; }
QListWidget::item:selected:hover { background: $ACCENT_HOVER$; color: $ON_ACCENT$; }
QWidget#toolbarSectionLabel { color: $TEXT_FAINT$; font-size: 11px; font-weight: 700; padding: 0 6px; }
QWidget#toolbarItem {
  background: transparent; border: none; border-bottom: 2px solid transparent; border-radius: 0;
}
QWidget#toolbarItem:hover { background: $HOVER_BG$; }
QWidget#toolbarItem[active="true"] { border-bottom: 2px solid $ACCENT$; }
QLabel#toolbarItemLabel { background: transparent; color: $TEXT_MUTED$; font-size: 13px; font-weight: 600; }
QLabel#toolbarItemLabel[active="true"] { color: $TEXT$; }
QLabel#toolbarItemLabel:disabled { color: $TEXT_FAINT$; }
QLabel#customerBrowserHint {
  background: $HINT_BG$; border-bottom: 1px solid $HINT_BORDER$; color: $TEXT$; font-size: $fs12$px;
  padding: 10px 16px;
}
QFrame#priceCalcBox {
  background: $BG$; border: 1px solid $BORDER$; border-radius: 10px; padding: 6px; margin-top: 6px;
}
QLabel#priceFormula {
  background: $HINT_BG$; border: 1px solid $HINT_BORDER$; color: $TEXT$; border-radius: 8px;
  padding: 8px 10px; font-size: $fs12$px; margin-top: 6px;
}
QLabel#itemRowName { color: $TEXT$; font-size: $fs12$px; }
QLabel#itemRowDetail { color: $TEXT_FAINT$; font-size: $fs10$px; }
QLabel#itemRowAmount { color: $TEXT$; font-size: $fs12$px; font-weight: 700; }
QPushButton#rowActionBtn, QPushButton#rowActionBtnDanger {
  padding: 3px 10px; font-size: $fs11$px; border-radius: 5px;
}
QPushButton#rowActionBtnDanger { color: $TEXT_FAINT$; }
QLabel#stepNumber {
  background: $ACCENT$; color: $ON_ACCENT$; font-size: 11px; font-weight: 700; border-radius: 10px;
}
QLabel#toolbarBadge, QLabel#autoBadge, QLabel#statusBadge {
  background: $HINT_BG$; border: 1px solid $HINT_BORDER$; color: $ACCENT_TEXT$; font-size: 10px;
  font-weight: 700; padding: 1px 6px; border-radius: 8px;
}
QTextEdit#quotePreviewView { background: #ffffff; color: #1a1a1a; font-size: 13px; }
QLabel { background: transparent; color: $TEXT$; font-size: $fs13$px; }
QFrame#card { background: $SURFACE$; border: 1px solid $BORDER$; border-radius: 12px; }
QFrame#previewFooter { border-top: 1px solid $BORDER$; }
QListWidget#customerListWidget { border: none; background: transparent; padding: 0; }
QListWidget#customerListWidget::item {
  border-radius: 8px; margin: 2px 0; padding: 8px 10px; background: $SURFACE_ALT$; color: $TEXT$;
}
QListWidget#customerListWidget::item:hover { background: $HOVER_BG$; }
QListWidget#customerListWidget::item:selected {
  background: $ACCENT$; color: $ON_ACCENT$; border: 1px solid $ACCENT$;
}
QListWidget#customerListWidget::item:selected:hover {
  background: $ACCENT_HOVER$; color: $ON_ACCENT$; border: 1px solid $ACCENT_HOVER$;
}
QGroupBox {
  border: none; margin-top: 18px; font-weight: 700; color: $ACCENT_TEXT$; font-size: $fs13$px;
}
QGroupBox::title { subcontrol-origin: margin; left: 0; top: -4px; color: $ACCENT_TEXT$; }
QPushButton {
  background: $SURFACE_ALT$; color: $TEXT$; border: 1px solid $BORDER_STRONG$; border-radius: 8px;
  padding: 9px 14px; font-size: $fs13$px;
}
QPushButton:hover { background: $HOVER_BG$; }
QPushButton:pressed { background: $PRESSED_BG$; }
QPushButton:disabled { color: $TEXT_FAINT$; border-color: $BORDER$; background: $SURFACE_ALT$; }
QPushButton#primaryBtn { background: $ACCENT$; color: $ON_ACCENT$; border: none; font-weight: 600; }
QPushButton#primaryBtn:hover { background: $ACCENT_HOVER$; }
QPushButton#primaryBtn:pressed { background: $ACCENT_PRESSED$; }
QToolButton#primaryBtn {
  background: $ACCENT$; color: $ON_ACCENT$; border: none; border-radius: 8px; padding: 9px 14px;
  font-size: $fs13$px; font-weight: 600;
}
QToolButton#primaryBtn:hover { background: $ACCENT_HOVER$; }
QToolButton#primaryBtn:pressed { background: $ACCENT_PRESSED$; }
QToolButton#primaryBtn::menu-indicator { image: none; width: 0; }
QPushButton#dangerBtn { background: $SURFACE_ALT$; color: $DANGER_TEXT$; border: 1px solid $DANGER_BORDER$; }
QPushButton#dangerBtn:hover { background: $HOVER_BG$; }
QPushButton#iconBtn {
  background: $SURFACE_ALT$; color: $TEXT$; border: 1px solid $BORDER_STRONG$; border-radius: 8px;
  padding: 0; font-size: $fs18$px; font-weight: 600;
}
QPushButton#iconBtn:hover { background: $HOVER_BG$; }
QPushButton#stepBtn {
  background: $SURFACE_ALT$; color: $TEXT_MUTED$; border: 1px solid $BORDER_STRONG$; border-radius: 8px;
  padding: 0; font-weight: bold; font-size: $fs14$px;
}
QPushButton#stepBtn:hover { background: $HOVER_BG$; }
QToolBar {
  background: $PANEL_BG$; border: none; border-bottom: 1px solid $BORDER$; spacing: 2px; padding: 4px;
}
QToolBar QToolButton {
  background: transparent; color: $TEXT_MUTED$; border: none; border-radius: 8px; padding: 7px 14px;
  font-size: $fs13$px;
}
QToolBar QToolButton:hover { background: $HOVER_BG$; color: $TEXT$; }
QTabBar::tab {
  background: $SURFACE_ALT$; color: $TEXT_MUTED$; border: 1px solid $BORDER$; border-bottom: none;
  border-top-left-radius: 8px; border-top-right-radius: 8px;
  border-bottom-left-radius: 0; border-bottom-right-radius: 0;
  padding: 10px 22px; margin-right: 3px; font-size: $fs13$px; min-width: 90px;
}
QTabBar::tab:selected {
  background: $SURFACE$; color: $TEXT$; font-weight: 600; border-bottom: 2px solid $ACCENT$;
}
QTabBar::tab:!selected:hover { color: $TEXT$; background: $HOVER_BG$; }
QTabBar::close-button { subcontrol-position: right; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: $BORDER_STRONG$; border-radius: 5px; min-height: 24px; }
QScrollBar::handle:horizontal { background: $BORDER_STRONG$; border-radius: 5px; min-width: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical,
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QMenu {
  background: $SURFACE$; color: $TEXT$; border: 1px solid $BORDER_STRONG$; padding: 4px;
  font-size: $fs14$px;
}
QMenu::item { padding: 6px 22px; border-radius: 4px; }
QMenu::item:selected { background: $ACCENT$; color: $ON_ACCENT$; }
QMenu::item:disabled { color: $TEXT_FAINT$; }
QMenu::separator { height: 1px; background: $BORDER$; margin: 4px 6px; }
QMessageBox { background: $SURFACE$; }
QMessageBox QLabel { color: $TEXT$; font-size: $fs13$px; }
QMessageBox QPushButton {
  background: $ACCENT$; color: $ON_ACCENT$; border: none; border-radius: 8px; padding: 6px 16px;
}
QMessageBox QPushButton:hover { background: $ACCENT_HOVER$; }
)QSS";

} // namespace

QString build_app_stylesheet(const QString &theme, const QString &font_scale_key)
{
    const Palette &palette = theme_palette(theme);
    const QString theme_name = THEMES.contains(theme) ? theme : DEFAULT_THEME;
    const double scale = resolve_font_scale(font_scale_key);
    const QStringView tpl(STYLESHEET_TEMPLATE);
    QString out;
    out.reserve(tpl.size() + 1024);
    qsizetype pos = 0;
    while (pos < tpl.size()) {
        const qsizetype open = tpl.indexOf(u'$', pos);
        const qsizetype close = open < 0 ? -1 : tpl.indexOf(u'$', open + 1);
        if (close < 0) {
            out += tpl.mid(pos);
            break;
        }
        out += tpl.mid(pos, open - pos);
        const QStringView key = tpl.mid(open + 1, close - open - 1);
        if (key.startsWith(u"fs"))
            out += QString::number(scaled_size(key.mid(2).toInt(), scale));
        else if (key == u"THEME")
            out += theme_name;
        else
            out += palette_colour(palette, key);
        pos = close + 1;
    }
    return out;
}

QString build_message_box_stylesheet(const QString &theme, const QString &font_scale_key)
{
    // The box rules close the sheet: everything from the first of them on.
    const QString sheet = build_app_stylesheet(theme, font_scale_key);
    return sheet.mid(sheet.indexOf(QLatin1String("QMessageBox {")));
}

} // namespace orvane
