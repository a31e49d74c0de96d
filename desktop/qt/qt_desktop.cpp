#include "desktop/qt/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "desktop/core/layout_plan.h"
#include "desktop/core/text_contrast.h"
#include "desktop/core/work_area.h"
#include "desktop/qt/clipboard_bytes.h"
#include "desktop/qt/qt_text.h"
#include "desktop/qt/text_boxes.h"
#if VLMAX_X11
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <set>

#include "desktop/qt/window_frames.h"
#include "desktop/qt/x11_clipboard.h"
#endif
#include "ui/notices.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

// The face of every text and caption that has no font of its own, at
// DesignPoints.
constexpr char DefaultFace[] = "Liberation Sans";

QString ObjectName(ControlId control) {
  const std::string_view name = NameOf(control);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The face a layout asks for where the system has it, otherwise the default
// sans-serif face, at the size and weight asked for.
QFont FontFor(const FontSpec& spec) {
  const QString face = QString::fromStdString(spec.face);
  QFont font(QFontDatabase::hasFamily(face) ? face : QString::fromLatin1(DefaultFace));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(spec.points);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 100, 900)));
  return font;
}

QRect ToQRect(const ScreenRect& r) { return QRect(r.left, r.top, r.width, r.height); }

// The width in pixels of the longest word of a label's text, which wrapping
// cannot break.
int WidestWord(const QLabel& label) {
  const QFontMetricsF metrics(label.font());
  const QString text = label.text();
  qreal widest = 0;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    widest = std::max(widest, metrics.horizontalAdvance(text.mid(start, end - start)));
    start = end + 1;
  }
  // Whole pixels, and never less than the text needs: a word that fits
  // only by a fraction would still be broken at a slash inside it.
  return static_cast<int>(std::ceil(widest)) + 1 + label.contentsMargins().left() +
         label.contentsMargins().right();
}

// A label of a layout as the windows show it: the text given wrapped at
// blanks, in its own font or the window's.
QLabel* MakeLabel(const ControlLayout& control, const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (control.font) label->setFont(FontFor(*control.font));
  return label;
}

// What the labels of every window need, measured in labels made as the
// windows make them, in a window that is never shown: their fonts resolve
// to the faces Qt really draws them in, whichever the system gives for the
// ones asked for. The pages that are not open are measured too, so that
// every page can take the height of the tallest (FinishedPlanOf).
class LabelMeasures {
 public:
  LabelMeasures() = default;
  LabelMeasures(const LabelMeasures&) = delete;
  LabelMeasures& operator=(const LabelMeasures&) = delete;

  LabelMeasure Measure() {
    return {[this](const ControlLayout& c) { return WidestWord(Of(c)); },
            [this](const ControlLayout& c, int width) { return Of(c).heightForWidth(width); }};
  }

 private:
  QLabel& Of(const ControlLayout& c) {
    QLabel*& label = labels_[&c];
    if (!label) label = MakeLabel(c, ToQString(c.caption), &window_);
    return *label;
  }

  QWidget window_;
  std::map<const ControlLayout*, QLabel*> labels_;  // children of window_
};

Rgb ToRgb(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

QColor ToQColor(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

// White behind the labels (they fill their boxes from the window's palette)
// with readable text, whatever the theme: see ColoursOnWhite.
void PaintWhite(QWidget& window) {
  window.setPalette(QPalette());  // the theme's, as the window would have it
  QPalette palette = window.palette();
  const TextColours colours =
      ColoursOnWhite({{ToRgb(palette.color(QPalette::Window)), ToRgb(palette.color(QPalette::WindowText))},
                      {ToRgb(palette.color(QPalette::Base)), ToRgb(palette.color(QPalette::Text))}});
  palette.setColor(QPalette::Window, ToQColor(colours.background));
  palette.setColor(QPalette::WindowText, ToQColor(colours.text));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
}

// A push button that Enter presses as well as Space, as on every desktop,
// while it has the focus. Enter elsewhere presses no button: no button is a
// default button.
class PushButton final : public QPushButton {
 public:
  PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
      // A key held down presses once.
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// The width at which a window manager can show the whole title of a message
// box beside the buttons of its title bar (TitleBarNeeds), measured in the
// platform's title face, bold and at least TitleFontMinimumPoints large; no
// wider than the work area of the box's screen (NoticeWidth).
int TitleBarWidth(const QString& title, const QWidget* parent) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  if (font.pointSizeF() < TitleFontMinimumPoints) font.setPointSizeF(TitleFontMinimumPoints);
  const QFontMetrics metrics(font);
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const int workArea = screen ? screen->availableGeometry().width() : QWIDGETSIZE_MAX;
  return NoticeWidth(0, TitleBarNeeds(metrics.horizontalAdvance(title), metrics.height()), workArea);
}

// A message box that tells whether it was closed without a button: through
// its close box or with Escape.
class MessageBox final : public QMessageBox {
 public:
  explicit MessageBox(QWidget* parent) : QMessageBox(parent) {}
  bool Dismissed() const { return dismissed_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    dismissed_ = true;
    QMessageBox::closeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) dismissed_ = true;
    QMessageBox::keyPressEvent(event);
  }

 private:
  bool dismissed_ = false;
};

}  // namespace

// A top-level window of the program. Closing it through its frame unloads it;
// while a handler runs, the frame cannot close it.
class QtDesktop::Form final : public QWidget {
 public:
  Form(QtDesktop& owner, WindowId id)
      : QWidget(nullptr, Qt::Window), owner_(owner), id_(id), layout_(LayoutOf(id)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A window with a palette of its own hears of the theme's change only
    // through the application.
    if (layout_.whiteBackground) qApp->installEventFilter(this);
  }

  QWidget* firstFocus = nullptr;  // the focusable control with the lowest tab place
  bool shown = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!owner_.MayClose()) {
      event->ignore();
      return;
    }
    event->accept();
    owner_.Closed(id_, this);
  }

  // A theme that changes while the window is open: white again, or the new
  // theme's colours where its text would be unreadable on white.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) PaintWhite(*this);
    return QWidget::eventFilter(watched, event);
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // A window without a maximize button fills the screen in no way: some
    // window managers (xfwm4's Alt+F11) make any window full screen on
    // request, whatever the window asked for. Once the state has settled.
    if (event->type() == QEvent::WindowStateChange && !layout_.maximizeButton &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
      QMetaObject::invokeMethod(
          this, [this] { setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen)); },
          Qt::QueuedConnection);
    }
  }

 private:
  QtDesktop& owner_;
  WindowId id_;
  const WindowLayout& layout_;
};

// The DPI the windows are laid out at: 96 with the font the layouts were
// drawn for, more where the desktop shows that font larger (a higher font
// DPI), by the ratio of the font measured here, height or average width, to
// the same font at 96 DPI.
int LayoutDpi() {
  // Measured afresh for every window: the desktop's font may have changed.
  const QFont font = QApplication::font();
  QImage design(1, 1, QImage::Format_RGB32);
  design.setDotsPerMeterX(3780);  // 96 DPI
  design.setDotsPerMeterY(3780);
  const QFontMetricsF atDesign(font, &design);
  const QFontMetricsF here(font);
  return LayoutDpiFor(
      std::max(here.height() / atDesign.height(), here.averageCharWidth() / atDesign.averageCharWidth()));
}

namespace {

// The window's finished plan on this desktop: at the DPI of its font
// (LayoutDpi), its labels measured as Qt draws them.
FinishedPlan PlanHere(WindowId window) {
  LabelMeasures measures;
  PlatformTraits platform;
  platform.dpi = LayoutDpi();
  platform.labels = measures.Measure();
  platform.accessKeys = AccessKeyMarks::AndLabelsOfBoxes;
  // At the layouts' own DPI a window stands at its layout's place; one that
  // the larger layout would push past the screen's edge is moved into the
  // work area.
  if (platform.dpi != DesignDpi) {
    platform.workArea = [](const ScreenRect&) -> std::optional<ScreenRect> {
      const QScreen* screen = QGuiApplication::primaryScreen();
      if (!screen) return std::nullopt;
      const QRect area = screen->availableGeometry();
      return ScreenRect{area.left(), area.top(), area.width(), area.height()};
    };
  }
  return FinishedPlanOf(window, platform);
}

}  // namespace

void ShowStartFailure(const std::exception& failure) {
  QMessageBox box;
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle(ToQString(NoticeTexts::StoppedTitle()));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(NoticeTexts::Stopped(ToUString(QString::fromLocal8Bit(failure.what())))));
  box.exec();
}

QtDesktop::QtDesktop() : DesktopHost(CharactersShownAsBreaks(), true) {
#if defined(__GLIBC__)
  // A long text's buffers (a 10 MB message's code text is 48 MB as a box
  // holds it) are mapped apart from the heap, and each goes back to the
  // system as soon as it is freed. Left to itself, glibc raises that
  // threshold to the size of every such buffer freed, and the next ones come
  // from the heap: freed there, they stay resident beside the document. The
  // heap keeps what it would keep at that threshold, so that shorter texts
  // still reuse its pages rather than fresh ones.
  constexpr int Mapped = 8 << 20;
  mallopt(M_MMAP_THRESHOLD, Mapped);
  mallopt(M_TRIM_THRESHOLD, 2 * Mapped);
#endif
  QFont font(QString::fromLatin1(DefaultFace));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(DesignPoints);
  QApplication::setFont(font);
  QApplication::setWindowIcon(ProgramIcon());
}

QtDesktop::~QtDesktop() {
#if VLMAX_X11
  x11_.reset();
#endif
  if (hourglass_) QGuiApplication::restoreOverrideCursor();
  for (QPointer<QWidget>& window : created_) delete window.data();
}

QWidget* QtDesktop::Window(WindowId window) const { return windows_[IndexOf(window)].data(); }

// --- Windows ----------------------------------------------------------------

void QtDesktop::LoadWindow(WindowId window) {
  if (windows_[IndexOf(window)]) return;
  auto* form = new Form(*this, window);
  Build(*form, PlanHere(window));
  windows_[IndexOf(window)] = form;
  created_.erase(
      std::remove_if(created_.begin(), created_.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
      created_.end());
  created_.emplace_back(form);
  RaiseLoad(window);
}

void QtDesktop::Build(Form& form, const FinishedPlan& plan) {
  const WindowLayout& layout = *plan.layout;
  form.setObjectName(QString::fromStdString(layout.name));
  form.setWindowTitle(ToQString(layout.title));
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (layout.controlBox) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (layout.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
    if (layout.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
  }
  form.setWindowFlags(flags);
  form.setWindowIcon(ProgramIcon());
  if (layout.whiteBackground) PaintWhite(form);

  // Frames first: the option buttons inside them are their children, placed
  // from the frame's corner.
  std::map<ControlId, QWidget*> made;
  for (const PlacedControl& control : plan.frontToBack) {
    if (control.layout->kind == ControlKind::Frame)
      made[control.layout->id] = MakeControl(control, layout, &form);
  }
  for (const PlacedControl& control : plan.frontToBack) {
    const ControlLayout& c = *control.layout;
    if (c.kind == ControlKind::Frame) continue;
    made[c.id] = MakeControl(control, layout, c.parent ? made.at(*c.parent) : &form);
  }
  // Drawn in the plan's order: each control is raised over those behind it.
  for (auto control = plan.frontToBack.rbegin(); control != plan.frontToBack.rend(); ++control) {
    made[control->layout->id]->raise();
  }
  form.setGeometry(ToQRect(plan.frame));

  // Each label names its box for screen readers; a box without a label has a
  // name of its own.
  for (const ControlLayout& control : layout.controls) {
    QWidget* widget = made[control.id];
    if (!control.accessibleName.empty()) {
      widget->setAccessibleName(QString::fromStdString(control.accessibleName));
    }
    if (control.kind != ControlKind::Label || !control.buddy) continue;
    QWidget* box = made.at(*control.buddy);
    static_cast<QLabel*>(widget)->setBuddy(box);
    if (box->accessibleName().isEmpty()) box->setAccessibleName(ToQString(control.caption));
  }

  for (std::size_t i = 1; i < plan.tabOrder.size(); ++i) {
    QWidget::setTabOrder(made[plan.tabOrder[i - 1]], made[plan.tabOrder[i]]);
  }
  if (plan.firstFocus) form.firstFocus = made[*plan.firstFocus];

#if VLMAX_X11
  const bool titleAlone = !layout.controlBox && !layout.minimizeButton && !layout.maximizeButton;
  if (titleAlone) AskForTitleBarAlone(form);
#endif
}

QWidget* QtDesktop::MakeControl(const PlacedControl& placed, const WindowLayout& layout, QWidget* parent) {
  const ControlLayout& control = *placed.layout;
  const QString caption = ToQString(placed.caption);
  const WindowId window = layout.id;
  const ControlId id = control.id;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::Label: {
      QLabel* label = MakeLabel(control, caption, parent);
      if (layout.whiteBackground) label->setAutoFillBackground(true);
      widget = label;
      break;
    }
    case ControlKind::TextBox: {
      TextBoxAccess* box = nullptr;
      if (control.multiLine) {
        auto* multiLine = new MultiLineBox(control.verticalScrollBar, parent);
        widget = multiLine;
        box = multiLine;
      } else {
        auto* singleLine = new SingleLineBox(parent);
        widget = singleLine;
        box = singleLine;
      }
      if (const std::optional<BoxId> boxId = BoxOf(window, id)) {
        box->WhenChanged([this, boxId] { BoxChanged(*boxId); });
        // The multi-line boxes tell each edit by position, so that a key
        // typed into a long text costs what it changes.
        box->WhenEdited([this, boxId](int at, int removed, const std::function<QString()>& added) {
          BoxEdited(*boxId, static_cast<std::size_t>(at), static_cast<std::size_t>(removed),
                    [&] { return ToUString(added()); });
        });
      }
      break;
    }
    case ControlKind::Button: {
      auto* button = new PushButton(caption, parent);
      QObject::connect(button, &QPushButton::clicked, button, [this, window, id] { RaiseClick(window, id); });
      widget = button;
      break;
    }
    case ControlKind::Frame:
      widget = new QGroupBox(caption, parent);
      break;
    case ControlKind::OptionButton: {
      auto* option = new QRadioButton(caption, parent);
      option->setAutoExclusive(true);
      // Whatever selects the option button raises its Click; setting it back
      // does not.
      QObject::connect(option, &QRadioButton::toggled, option, [this, option, window, id](bool checked) {
        if (!checked || unchecking_) return;
        // The press runs the command at once; show the button selected first,
        // so it reads selected while a notice about the command is up.
        option->repaint();
        RaiseClick(window, id);
      });
      widget = option;
      break;
    }
  }
  widget->setObjectName(QString::fromStdString(control.name));
  widget->setGeometry(ToQRect(placed.inParent));
  return widget;
}

void QtDesktop::ShowWindow(WindowId window) {
  auto* form = static_cast<Form*>(windows_[IndexOf(window)].data());
  if (!form) return;
  const bool first = !form->shown;
  form->shown = true;
  if (first && form->firstFocus) form->firstFocus->setFocus(Qt::OtherFocusReason);
  form->show();
  if (!first) form->raise();  // a window that is new comes up in front
  form->activateWindow();
  if (first && form->firstFocus) form->firstFocus->setFocus(Qt::OtherFocusReason);
}

void QtDesktop::UnloadWindow(WindowId window) {
  QPointer<QWidget> form = windows_[IndexOf(window)];
  windows_[IndexOf(window)] = nullptr;
  if (!form) return;
  // Closing deletes the window once control is back in the event loop, so a
  // window may unload itself from its own handler.
  closingByProgram_ = true;
  form->close();
  closingByProgram_ = false;
}

void QtDesktop::Closed(WindowId window, QWidget* form) {
  if (windows_[IndexOf(window)] == form) windows_[IndexOf(window)] = nullptr;
  if (window == WindowId::Form1) BoxesGone();
}

void QtDesktop::CloseEveryWindow() {
  // The main window last.
  for (auto window = AllWindows.rbegin(); window != AllWindows.rend(); ++window) {
    UnloadWindow(*window);
  }
  if (hourglass_) {
    QGuiApplication::restoreOverrideCursor();
    hourglass_ = false;
  }
  // Ends the event loop with status 0. Outside the loop (at start-up) Run
  // sees Ended() instead: exit() then would only make the next loop return
  // at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

int QtDesktop::Run() {
  const int status = Ended() ? 0 : QApplication::exec();
  KeepClipboard();
  return status;
}

#if VLMAX_X11
namespace {

// The clipboard's hand-over to a clipboard manager, step by step, for finding
// out which side is slow: QT_LOGGING_RULES="vlmax.clipboard.debug=true".
Q_LOGGING_CATEGORY(ClipboardLog, "vlmax.clipboard", QtInfoMsg)

// Looks at what the clipboard manager asks of the clipboard's owner while it
// takes its copy: each request for the clipboard's content in a format (a
// SelectionRequest on Qt's own connection) and each part of a large answer
// taken (the requestor deleting its property, INCR). Only looks: Qt serves
// them.
class OwnerRequests final : public QAbstractNativeEventFilter {
 public:
  using Clock = std::chrono::steady_clock;
  OwnerRequests(X11Clipboard& x11, Clock::time_point asked) : x11_(x11), asked_(asked), lastHeard_(asked) {
    if (auto* x11Application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      qtConnection_ = x11Application->connection();
    }
    qApp->installNativeEventFilter(this);
  }
  ~OwnerRequests() override {
    qApp->removeNativeEventFilter(this);
    Served();
  }
  OwnerRequests(const OwnerRequests&) = delete;
  OwnerRequests& operator=(const OwnerRequests&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    // Qt serves an event before it reads the next.
    Served();
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_REQUEST: {
        const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request->selection != x11_.ClipboardAtom()) break;
        // Others may read the clipboard meanwhile: only the manager's
        // requests are its progress.
        const bool managers = x11_.ManagersWindow(request->requestor);
        if (managers) {
          Heard(Clock::now());
          ++requests_;
          requestors_.insert(request->requestor);
        }
        if (ClipboardLog().isDebugEnabled() && qtConnection_) {
          pending_ = QStringLiteral("request for %1 by window 0x%2 (%3)")
                         .arg(QString::fromStdString(X11AtomName(qtConnection_, request->target)))
                         .arg(request->requestor, 0, 16)
                         .arg(managers ? QStringLiteral("the manager") : QStringLiteral("another program"));
          pendingAt_ = Clock::now();
        }
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->state != XCB_PROPERTY_DELETE || !requestors_.contains(change->window)) break;
        Heard(Clock::now());
        if (ClipboardLog().isDebugEnabled()) {
          pending_ = QStringLiteral("part of an answer taken by window 0x%1").arg(change->window, 0, 16);
          pendingAt_ = Clock::now();
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

  // Whether the manager asked for anything since the last call.
  bool Heard() {
    Served();
    return std::exchange(heard_, false);
  }
  // What the manager and the owner took until then, for the log.
  QString Summary(Clock::time_point until) const {
    return QStringLiteral(
               "after %1 requests; the manager's longest silence %2 ms, the slowest request served in %3 ms")
        .arg(requests_)
        .arg(std::max(longestSilence_, Since(until) - Since(lastHeard_)))
        .arg(slowest_);
  }
  long long Since(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at - asked_).count();
  }

 private:
  void Heard(Clock::time_point at) {
    heard_ = true;
    longestSilence_ = std::max(longestSilence_, Since(at) - Since(lastHeard_));
    lastHeard_ = at;
  }

  // The request last seen has been served.
  void Served() {
    if (pending_.isEmpty()) return;
    const Clock::time_point now = Clock::now();
    slowest_ = std::max(slowest_, Since(now) - Since(pendingAt_));
    qCDebug(ClipboardLog, "+%lld ms: %s, served at +%lld ms", Since(pendingAt_), qPrintable(pending_),
            Since(now));
    pending_.clear();
  }

  X11Clipboard& x11_;
  const Clock::time_point asked_;
  bool heard_ = false;
  int requests_ = 0;
  long long slowest_ = 0;
  Clock::time_point lastHeard_;
  long long longestSilence_ = 0;
  std::set<xcb_window_t> requestors_;
  xcb_connection_t* qtConnection_ = nullptr;
  QString pending_;
  Clock::time_point pendingAt_;
};

}  // namespace
#endif

void QtDesktop::KeepClipboard() {
#if VLMAX_X11
  // Without a window left the process would end, and an X clipboard's content
  // with the program that owns it.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->ownsClipboard()) {
    qCDebug(ClipboardLog,
            "the clipboard is another program's: nothing to keep or hand to a clipboard manager");
    return;
  }
  X11Clipboard* x11 = X11();
  if (!x11) return;
  using Clock = std::chrono::steady_clock;
  using HandOver = X11Clipboard::HandOver;
  const Clock::time_point asked = Clock::now();
  std::optional<OwnerRequests> requests;
  HandOver handOver = HandOver::Refused;
  if (x11->ManagerRuns()) {
    // Handed over with a wait of the program's own: Qt would ask the manager
    // again as the application ends, and wait five seconds for a manager that
    // copies the clipboard whenever it changes and so never answers. A
    // manager that is slow only because the machine is busy keeps asking for
    // the content, and is waited for while it does.
    qCDebug(ClipboardLog, "+0 ms: SAVE_TARGETS asked of the clipboard manager");
    requests.emplace(*x11, asked);
    handOver = x11->AskManagerToSave(ClipboardHandOverSilence, asked + ClipboardHandOverBound, [&] {
      QCoreApplication::processEvents();
      if (!clipboard->ownsClipboard()) return X11Clipboard::Serving::Released;
      return requests->Heard() ? X11Clipboard::Serving::Asked : X11Clipboard::Serving::Quiet;
    });
    const Clock::time_point now = Clock::now();
    const long long answered = requests->Since(now);
    switch (handOver) {
      case HandOver::Saved:
        qCDebug(ClipboardLog, "+%lld ms: the clipboard manager answered with a property: saved, %s", answered,
                qPrintable(requests->Summary(now)));
        break;
      case HandOver::Refused:
        qCDebug(ClipboardLog, "+%lld ms: the clipboard manager answered None: refused, %s", answered,
                qPrintable(requests->Summary(now)));
        break;
      case HandOver::Silent:
        qCDebug(ClipboardLog,
                "+%lld ms: no answer yet from the clipboard manager, %s; the clipboard is kept, and a "
                "late answer still hands it over",
                answered, qPrintable(requests->Summary(now)));
        break;
      case HandOver::Released:
        qCDebug(
            ClipboardLog,
            "+%lld ms: another program has taken the clipboard before the clipboard manager answered, %s; "
            "nothing more to keep",
            answered, qPrintable(requests->Summary(now)));
        break;
      case HandOver::Failed:
        qCDebug(ClipboardLog, "+%lld ms: the display failed before the clipboard manager answered", answered);
        break;
    }
  } else {
    qCDebug(ClipboardLog, "no clipboard manager runs: the clipboard is kept");
  }
  if (handOver == HandOver::Released) return;
  if (handOver == HandOver::Saved) {
    // The manager holds a copy: giving the clipboard up now tells it to put
    // that copy there.
    clipboard->clear(QClipboard::Clipboard);
    return;
  }
  // No manager, or one that refused, failed or has gone silent: the text
  // would be lost with the program, so the program runs on, with no window,
  // until another program takes the clipboard over, or a manager that went
  // silent says after all that it has the copy.
  const QMetaObject::Connection replaced =
      QObject::connect(clipboard, &QClipboard::changed, clipboard, [clipboard](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard || clipboard->ownsClipboard()) return;
        qCDebug(ClipboardLog, "another program has taken the clipboard: nothing more to keep");
        QCoreApplication::exit(0);
      });
  std::optional<QSocketNotifier> late;
  if (handOver == HandOver::Silent) {
    late.emplace(x11->FileDescriptor(), QSocketNotifier::Read);
    const auto heed = [&] {
      const HandOver answer = x11->LateAnswer();
      if (answer == HandOver::Silent) return;
      late->setEnabled(false);
      const Clock::time_point now = Clock::now();
      const long long answered = requests->Since(now);
      if (answer == HandOver::Saved) {
        qCDebug(ClipboardLog, "+%lld ms: the clipboard manager answered late with a property: saved, %s",
                answered, qPrintable(requests->Summary(now)));
        QObject::disconnect(replaced);
        clipboard->clear(QClipboard::Clipboard);
        QCoreApplication::exit(0);
      } else {
        qCDebug(ClipboardLog, "+%lld ms: the clipboard manager answered late: %s", answered,
                answer == HandOver::Refused ? "None, refused" : "no more, the display failed");
      }
    };
    QObject::connect(&*late, &QSocketNotifier::activated, clipboard, heed);
    heed();  // an answer already read from the connection
  }
  if (clipboard->ownsClipboard()) QApplication::exec();
  QObject::disconnect(replaced);
#endif
}

// --- Message boxes ----------------------------------------------------------

QWidget* QtDesktop::MessageParent() const {
  QWidget* active = QApplication::activeWindow();
  for (const QPointer<QWidget>& window : windows_) {
    if (window && window == active) return active;
  }
  for (const QPointer<QWidget>& window : windows_) {
    if (window && window->isVisible()) return window.data();
  }
  return nullptr;
}

int QtDesktop::ShowMessage(const UString& prompt, Buttons buttons, const UString& title) {
  QString text = ToQString(prompt);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');

  MessageBox box(MessageParent());
  box.setWindowModality(Qt::ApplicationModal);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(ToQString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  if (buttons == Buttons::OkCancel) box.setEscapeButton(box.addButton(QMessageBox::Cancel));
  box.setDefaultButton(ok);
  // Plain buttons, as on every other window of the program.
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
  // The box takes the width of its widest row; a row as wide as the title
  // needs, below the others, keeps a short prompt from cutting the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle(), box.parentWidget()), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
  return box.clickedButton() == ok && !box.Dismissed() ? AnswerOk : AnswerOk + 1;
}

// --- Clipboard --------------------------------------------------------------

#if VLMAX_X11
X11Clipboard* QtDesktop::X11() {
  if (!x11Tried_) {
    x11Tried_ = true;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      x11_ = X11Clipboard::Connect(X11DisplayName(x11->display()));
    }
  }
  return x11_.get();
}
#endif

#if VLMAX_X11
namespace {

// COMPOUND_TEXT through Xlib's own conversion, on Qt's display of Xlib; a
// text that Xlib cannot turn whole into UTF-8 is no text.
Result<UString, ClipboardUnreadable> FromCompoundText(std::string_view bytes) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const std::optional<std::string> utf8 = x11 ? CompoundTextToUtf8(x11->display(), bytes) : std::nullopt;
  if (!utf8 || FindMalformed(*utf8) != std::string_view::npos) {
    return Fail(ClipboardUnreadable{ClipboardUnreadable::Why::NoText});
  }
  return Utf8ToUtf16(*utf8);
}

}  // namespace
#endif

std::optional<UString> QtDesktop::ReadClipboardText() {
  Result<UString, ClipboardUnreadable> text = ReadClipboard();
  if (text) return std::move(*text);
  if (text.error().why == ClipboardUnreadable::Why::NoText) return UString();
  return std::nullopt;
}

Result<UString, ClipboardUnreadable> QtDesktop::ReadClipboard() {
  using Why = ClipboardUnreadable::Why;
  // On X11 another program's clipboard is asked directly, within the
  // program's own limit: a program that never answers is not one with an
  // empty clipboard. The program's own text, and the clipboard elsewhere
  // (Wayland), come through Qt.
#if VLMAX_X11
  if (!QGuiApplication::clipboard()->ownsClipboard()) {
    if (X11Clipboard* x11 = X11()) {
      const X11ClipboardText got = x11->ReadText(std::chrono::steady_clock::now() + ClipboardAnswerLimit);
      switch (got.answer) {
        case X11ClipboardText::Answer::NoAnswer:
          return Fail(ClipboardUnreadable{Why::Busy});
        case X11ClipboardText::Answer::WrongText:
          return Fail(ClipboardUnreadable{Why::NoText});
        case X11ClipboardText::Answer::NoText:
          return UString();
        case X11ClipboardText::Answer::Text:
          switch (got.encoding) {
            case X11ClipboardText::Encoding::Utf8:
              return TextFromUtf8(got.bytes);
            case X11ClipboardText::Encoding::Utf16:
              return TextFromUtf16(got.bytes, std::nullopt);
            case X11ClipboardText::Encoding::Utf16Units:
              return TextFromUtf16(
                  got.bytes, std::endian::native == std::endian::little ? ByteOrder::Little : ByteOrder::Big);
            case X11ClipboardText::Encoding::Latin1:
              return TextFromLatin1(got.bytes);
            case X11ClipboardText::Encoding::CompoundText:
              return FromCompoundText(got.bytes);
          }
      }
    }
  }
#endif
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasText()) return UString();
  // The bytes themselves where the owner sent UTF-8, so that broken ones are
  // refused rather than replaced.
  // Qt gives an empty text when the owner that offered one did not send it
  // within its wait (on Wayland a second for each format it asks for): that
  // is a busy clipboard, not an empty one.
  const bool owned = clipboard->ownsClipboard();
  for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
    if (!data->hasFormat(format)) continue;
    const QByteArray bytes = data->data(format);
    if (bytes.isEmpty())
      return owned ? Result<UString, ClipboardUnreadable>(UString()) : Fail(ClipboardUnreadable{Why::Busy});
    return TextFromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  const QString text = data->text();
  if (text.isEmpty() && !owned) return Fail(ClipboardUnreadable{Why::Busy});
  return ToUString(text);
}

bool QtDesktop::ClearClipboard() {
  // Nothing can refuse this on Qt's platforms: the X clipboard has no lock.
  // A clipboard manager may put a text of its own back at once (some do, to
  // keep the clipboard from being empty); that is the manager's doing, not a
  // refusal, and is not reported as one.
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
  return true;
}

namespace {

// The text, and under the MIME type's own name for UTF-8, which some
// programs ask for, made only when one does: a long code text is not kept
// twice over.
class ClipboardText final : public QMimeData {
 public:
  // The text is the one box shows, taken from it when first asked for, or
  // before the box changes: the text that the caller gave is no longer
  // there beside it then.
  void TakeFrom(MultiLineBox* box) {
    source_ = box;
    box->BeforeChange([self = QPointer<ClipboardText>(this)] {
      if (self) self->Take();
    });
  }
  void Take() {
    if (source_) setText(std::exchange(source_, nullptr)->Hold());
  }

  // The stored formats alone are asked: hasText() comes back here. The
  // text comes first, as it did when it was given.
  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    if (all.removeAll(QStringLiteral("text/plain")) > 0 || source_) {
      all.prepend(QStringLiteral("text/plain"));
      all.append(Utf8());
    }
    return all;
  }
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  QVariant retrieveData(const QString& type, QMetaType wanted) const override {
    const_cast<ClipboardText*>(this)->Take();
    // From the stored text itself: text() asks for this very format first.
    if (type == Utf8()) {
      return QMimeData::retrieveData(QStringLiteral("text/plain"), QMetaType::fromType<QString>())
          .toString()
          .toUtf8();
    }
    return QMimeData::retrieveData(type, wanted);
  }

 private:
  static QString Utf8() { return QStringLiteral("text/plain;charset=utf-8"); }

  QPointer<MultiLineBox> source_;
};

}  // namespace

bool QtDesktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  auto* data = new ClipboardText;
  // A code text goes onto the clipboard as the box shows it: the string the
  // box holds is shared rather than copied once more, or when the box does
  // not hold it yet, taken from the box once the caller's copy is gone.
  const QStringView wanted(text.data(), static_cast<qsizetype>(text.size()));
  MultiLineBox* source = nullptr;
  QString shared;
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    TextBoxAccess* access = Box(box);
    if (!access) continue;
    QString held = access->HeldText();
    if (held.size() == wanted.size() && !held.isNull() && QStringView(held) == wanted) {
      shared = std::move(held);
      break;
    }
    auto* multiLine = dynamic_cast<MultiLineBox*>(access);
    if (!source && !wanted.isEmpty() && multiLine && multiLine->ShowsAsSet(wanted)) source = multiLine;
  }
  if (!shared.isNull()) {
    data->setText(shared);
  } else if (source) {
    data->TakeFrom(source);
    QTimer::singleShot(0, data, [data] { data->Take(); });
  } else {
    data->setText(ToQString(text));
  }
  if (sensitivity == ClipboardSensitivity::Secret) {
    // Clipboard managers and histories that honour this mark do not keep the text.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // The clipboard holds our data only if the system let us take it over.
  return clipboard->mimeData(QClipboard::Clipboard) == data;
}

// --- Boxes, options, pointer ------------------------------------------------

TextBoxAccess* QtDesktop::Box(BoxId box) const {
  QWidget* form1 = Window(WindowId::Form1);
  if (!form1) return nullptr;
  return dynamic_cast<TextBoxAccess*>(form1->findChild<QWidget*>(ObjectName(ControlOf(box))));
}

QRadioButton* QtDesktop::Option(OptionId option) const {
  QWidget* form1 = Window(WindowId::Form1);
  if (!form1) return nullptr;
  return form1->findChild<QRadioButton*>(ObjectName(ControlOf(option)));
}

UString QtDesktop::BoxShows(BoxId box) {
  TextBoxAccess* access = Box(box);
  return access ? access->BoxUString() : UString();
}

void QtDesktop::ShowInBox(BoxId box, const UString& text) {
  if (TextBoxAccess* access = Box(box)) {
    access->SetBoxText(QStringView(text.data(), static_cast<qsizetype>(text.size())));
  }
}

void QtDesktop::GiveFocus(BoxId box) {
  if (auto* widget = dynamic_cast<QWidget*>(Box(box))) widget->setFocus(Qt::OtherFocusReason);
}

void QtDesktop::Uncheck(QRadioButton* option) {
  if (!option) return;
  // An exclusive option button that is checked refuses to be unchecked.
  unchecking_ = true;
  option->setAutoExclusive(false);
  option->setChecked(false);
  option->setAutoExclusive(true);
  unchecking_ = false;
}

void QtDesktop::DeselectOption(OptionId option) { Uncheck(Option(option)); }

void QtDesktop::SetPointer(WindowId, Pointer pointer) {
  // Over every window of the program: while a handler works, none of them
  // takes input. The platform shows the change at once.
  if (pointer == Pointer::Hourglass && !hourglass_) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    hourglass_ = true;
  } else if (pointer == Pointer::Default && hourglass_) {
    QGuiApplication::restoreOverrideCursor();
    hourglass_ = false;
  }
}

}  // namespace vlmax
