#include "desktop/qt/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

#include "desktop/qt/qt_text.h"
#include "desktop/qt/text_boxes.h"

namespace vlmax {
namespace {

// The face and size of every text and caption that has no font of its own.
constexpr char DefaultFace[] = "Liberation Sans";
constexpr double DefaultPoints = 8.0;

std::size_t IndexOf(WindowId window) { return static_cast<std::size_t>(window); }

const char* NameOf(BoxId box) {
  switch (box) {
    case BoxId::Text1: return "Text1";
    case BoxId::Text2: return "Text2";
    case BoxId::Text3: return "Text3";
  }
  return "";
}

const char* NameOf(OptionId option) {
  return option == OptionId::Option1 ? "Option1" : "Option2";
}

// Captions of buttons, frames and named labels would take "&" for an access
// key; the program's captions have none, so an "&" shows as itself.
QString Caption(const UString& text) { return ToQString(text).replace(u'&', QStringLiteral("&&")); }

// The number in a designer's name: 10 for "Label10".
int NumberOf(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  return digits == name.size() ? 0 : std::stoi(name.substr(digits));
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

QRect PixelRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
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
  Form(QtDesktop& owner, WindowId id) : QWidget(nullptr, Qt::Window), owner_(owner), id_(id) {
    setAttribute(Qt::WA_DeleteOnClose);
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

 private:
  QtDesktop& owner_;
  WindowId id_;
};

QtDesktop::QtDesktop(LayoutSource layouts) : layouts_(std::move(layouts)) {
  QFont font(QString::fromLatin1(DefaultFace));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(DefaultPoints);
  QApplication::setFont(font);
  QApplication::setWindowIcon(ProgramIcon());
}

QtDesktop::~QtDesktop() {
  if (hourglass_) QGuiApplication::restoreOverrideCursor();
  for (QPointer<QWidget>& window : created_) delete window.data();
}

QWidget* QtDesktop::Window(WindowId window) const { return windows_[IndexOf(window)].data(); }

// --- Windows ----------------------------------------------------------------

void QtDesktop::LoadWindow(WindowId window) {
  if (windows_[IndexOf(window)]) return;
  const WindowLayout& layout = layouts_(window);
  auto* form = new Form(*this, window);
  Build(*form, layout);
  windows_[IndexOf(window)] = form;
  created_.erase(std::remove_if(created_.begin(), created_.end(),
                                [](const QPointer<QWidget>& w) { return w.isNull(); }),
                 created_.end());
  created_.emplace_back(form);

  auto load = [window](EventSink& sink) { sink.Load(window); };
  if (running_ > 0) {
    // Loaded by a handler: the Load event is part of that handler.
    if (sink_ && !ending_) load(*sink_);
  } else {
    Raise(load);
  }
}

void QtDesktop::Build(Form& form, const WindowLayout& layout) {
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
  // The position and size of the client area.
  form.setGeometry(PixelRect(layout.left, layout.top, layout.width, layout.height));
  if (layout.whiteBackground) {
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, Qt::white);
    form.setPalette(palette);
    form.setAutoFillBackground(true);
  }

  // Frames first: the controls inside them are placed from their corner.
  std::map<std::string, QWidget*> made;
  for (const ControlLayout& control : layout.controls) {
    if (control.kind == ControlKind::Frame) made[control.name] = MakeControl(control, layout, &form);
  }
  for (const ControlLayout& control : layout.controls) {
    if (control.kind == ControlKind::Frame) continue;
    QWidget* parent = &form;
    if (!control.parent.empty()) {
      const auto frame = made.find(control.parent);
      if (frame == made.end()) {
        throw std::invalid_argument("control " + control.name + " names a frame that " +
                                    layout.name + " does not have: " + control.parent);
      }
      parent = frame->second;
    }
    made[control.name] = MakeControl(control, layout, parent);
  }

  // Stacking: where labels overlap, the one with the higher number is in
  // front; every other control is in front of the labels.
  std::vector<const ControlLayout*> labels;
  for (const ControlLayout& control : layout.controls) {
    if (control.kind == ControlKind::Label) labels.push_back(&control);
  }
  std::stable_sort(labels.begin(), labels.end(), [](const ControlLayout* a, const ControlLayout* b) {
    return NumberOf(a->name) < NumberOf(b->name);
  });
  for (const ControlLayout* label : labels) made[label->name]->raise();
  for (const ControlLayout& control : layout.controls) {
    if (control.kind != ControlKind::Label) made[control.name]->raise();
  }

  // Each label names its box for screen readers; a box without a label has a
  // name of its own.
  for (const ControlLayout& control : layout.controls) {
    QWidget* widget = made[control.name];
    if (!control.accessibleName.empty()) {
      widget->setAccessibleName(QString::fromStdString(control.accessibleName));
    }
    if (control.kind != ControlKind::Label || control.buddy.empty()) continue;
    const auto box = made.find(control.buddy);
    if (box == made.end()) continue;
    auto* label = static_cast<QLabel*>(widget);
    label->setText(Caption(control.caption));
    label->setBuddy(box->second);
    if (box->second->accessibleName().isEmpty()) box->second->setAccessibleName(ToQString(control.caption));
  }

  // Tab order: the controls that take the focus, by their tab places.
  std::vector<const ControlLayout*> focusable;
  for (const ControlLayout& control : layout.controls) {
    if (control.kind != ControlKind::Label && control.kind != ControlKind::Frame) focusable.push_back(&control);
  }
  std::stable_sort(focusable.begin(), focusable.end(), [](const ControlLayout* a, const ControlLayout* b) {
    return a->tabPlace < b->tabPlace;
  });
  for (std::size_t i = 1; i < focusable.size(); ++i) {
    QWidget::setTabOrder(made[focusable[i - 1]->name], made[focusable[i]->name]);
  }
  if (!focusable.empty()) form.firstFocus = made[focusable.front()->name];
}

QWidget* QtDesktop::MakeControl(const ControlLayout& control, const WindowLayout& layout, QWidget* parent) {
  const WindowId window = layout.id;
  const std::string name = control.name;
  QRect rect = PixelRect(control.left, control.top, control.width, control.height);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setText(ToQString(control.caption));
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (control.font) label->setFont(FontFor(*control.font));
      if (layout.whiteBackground) label->setAutoFillBackground(true);
      // A face that needs more room than the layout's gets a taller box.
      rect.setHeight(std::max(rect.height(), label->heightForWidth(rect.width())));
      widget = label;
      break;
    }
    case ControlKind::TextBox:
      if (control.multiLine) {
        widget = new MultiLineBox(control.verticalScrollBar, parent);
      } else {
        widget = new SingleLineBox(parent);
      }
      break;
    case ControlKind::Button: {
      auto* button = new QPushButton(Caption(control.caption), parent);
      button->setAutoDefault(false);
      button->setDefault(false);
      QObject::connect(button, &QPushButton::clicked, button, [this, window, name] {
        Raise([&](EventSink& sink) { sink.Click(window, name); });
      });
      widget = button;
      break;
    }
    case ControlKind::Frame:
      widget = new QGroupBox(Caption(control.caption), parent);
      break;
    case ControlKind::OptionButton: {
      auto* option = new QRadioButton(Caption(control.caption), parent);
      option->setAutoExclusive(true);
      // Whatever selects the option button raises its Click; setting it back
      // does not.
      QObject::connect(option, &QRadioButton::toggled, option, [this, option, window, name](bool checked) {
        if (!checked || unchecking_) return;
        // The press runs the command at once; show the button selected first,
        // so it reads selected while a notice about the command is up.
        option->repaint();
        Raise([&](EventSink& sink) { sink.Click(window, name); });
      });
      widget = option;
      break;
    }
  }
  widget->setObjectName(QString::fromStdString(control.name));
  widget->setGeometry(rect);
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
}

void QtDesktop::EndProgram() {
  for (WindowId window : {WindowId::Form2, WindowId::Form3, WindowId::Form1}) UnloadWindow(window);
  if (hourglass_) {
    QGuiApplication::restoreOverrideCursor();
    hourglass_ = false;
  }
  ending_ = true;
  throw ProgramEnding{};
}

// --- Handlers ---------------------------------------------------------------

void QtDesktop::Raise(const std::function<void(EventSink&)>& event) {
  // One handler at a time: an event that arrives while one runs (none can,
  // with message boxes modal) is dropped, and none runs after the end.
  if (ending_ || !sink_ || running_ > 0) return;
  ++running_;
  const char* failure = nullptr;
  std::string what;
  try {
    event(*sink_);
  } catch (const ProgramEnding&) {
    ending_ = true;
  } catch (const std::bad_alloc&) {
    failure = "There is not enough memory to finish the command.";
  } catch (const std::exception& e) {
    what = std::string("The command could not be finished: ") + e.what();
    failure = what.c_str();
  }
  --running_;
  if (ending_) {
    // Ends the event loop with status 0. Outside the loop (at start-up) the
    // caller sees Ending() instead: exit() then would only make the next loop
    // return at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
  } else if (failure) {
    Recover(failure);
  }
}

void QtDesktop::Recover(const char* what) {
  // The command stopped half-way: the pointer and the option buttons go back
  // to rest, and the user is told.
  if (hourglass_) {
    QGuiApplication::restoreOverrideCursor();
    hourglass_ = false;
  }
  for (OptionId option : {OptionId::Option1, OptionId::Option2}) Uncheck(Option(option));
  ++running_;
  MessageBox box(MessageParent());
  box.setWindowTitle(QStringLiteral("VelmiraMax"));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromUtf8(what));
  box.addButton(QMessageBox::Ok)->setIcon(QIcon());
  box.exec();
  --running_;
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
  box.exec();
  return box.clickedButton() == ok && !box.Dismissed() ? AnswerOk : AnswerOk + 1;
}

// --- Clipboard --------------------------------------------------------------

std::optional<UString> QtDesktop::ReadClipboardText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!data || !data->hasText()) return UString();
  return ToUString(data->text());
}

bool QtDesktop::ClearClipboard() {
  // Nothing can refuse this on Qt's platforms: the X clipboard has no lock.
  // A clipboard manager may put a text of its own back at once (some do, to
  // keep the clipboard from being empty); that is the manager's doing, not a
  // refusal, and is not reported as one.
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
  return true;
}

bool QtDesktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  auto* data = new QMimeData;
  const QString unicode = ToQString(text);
  data->setText(unicode);
  // Also under the MIME type's own name, which some programs ask for.
  data->setData(QStringLiteral("text/plain;charset=utf-8"), unicode.toUtf8());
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
  return dynamic_cast<TextBoxAccess*>(form1->findChild<QWidget*>(QString::fromLatin1(NameOf(box))));
}

QRadioButton* QtDesktop::Option(OptionId option) const {
  QWidget* form1 = Window(WindowId::Form1);
  if (!form1) return nullptr;
  return form1->findChild<QRadioButton*>(QString::fromLatin1(NameOf(option)));
}

UString QtDesktop::ReadBoxText(BoxId box) {
  TextBoxAccess* access = Box(box);
  return access ? ToUString(access->BoxText()) : UString();
}

void QtDesktop::SetBoxText(BoxId box, const UString& text) {
  if (TextBoxAccess* access = Box(box)) access->SetBoxText(ToQString(text));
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

UString QtDesktop::NormalizeNfc(const UString& text) {
  return ToUString(ToQString(text).normalized(QString::NormalizationForm_C));
}

}  // namespace vlmax
