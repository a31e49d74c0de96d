// The Qt desktop with the program's own window layouts, on the offscreen
// platform: windows, focus, message boxes, the clipboard, the boxes' texts.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "layouts/layouts.h"
#include "desktop/core/layout_plan.h"
#include "desktop/core/text_contrast.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_text.h"
#include "desktop/qt/text_boxes.h"

using namespace vlmax;

namespace {

// Records the events and runs an action for some of them.
class Sink : public EventSink {
 public:
  // Recorded as the window's name and ".Load", so Form1 gives "Form1.Load". No action is looked up
  // here, so an entry in actions under a Load name would not run.
  void Load(WindowId window) override {
    events << QString::fromStdString(std::string(NameOf(window))) + ".Load";
  }
  // The key is the window's and the control's name joined by a dot, such as "Form1.Command1", and
  // it serves both as the recorded event and as the key into actions. The event is recorded before
  // the action runs, so a handler that throws or ends the program still leaves its event in the
  // list.
  void Click(WindowId window, ControlId control) override {
    const std::string event = std::string(NameOf(window)) + "." + std::string(NameOf(control));
    events << QString::fromStdString(event);
    // The lookup uses find, not the index operator, which would insert an empty function that
    // throws when called. An event without an action is only recorded.
    if (auto action = actions.find(event); action != actions.end()) action->second();
  }
  // What a program does with a failed handler is its own affair; the sink
  // records it and runs the "Failed" action.
  void Failed(std::exception_ptr failure) override {
    // An exception_ptr cannot be read directly; rethrowing it here is how its message is reached.
    // Only types derived from std::exception are caught, so a test's handler should throw one of
    // those.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      lastFailure = QString::fromLocal8Bit(e.what());
    }
    events << QStringLiteral("Failed");
    // The message is already in lastFailure at this point, so the action can show it.
    if (auto action = actions.find("Failed"); action != actions.end()) action->second();
  }
  QStringList events;
  QString lastFailure;
  // Keyed by the event's full text, or "Failed". A test may fill or clear it between events, since
  // it is searched anew for each one.
  std::map<std::string, std::function<void()>> actions;
};

// A desktop with the program's layouts and Form1 loaded and shown.
struct Started {
  // Connect comes before Start so that the Load event raised while starting reaches the sink; the
  // tests expect "Form1.Load" as the first event. A QVERIFY that fails here marks the test as
  // failed but leaves only this constructor, and the test's own body still runs on.
  Started() {
    desktop.Connect(sink);
    desktop.Start();
    QVERIFY(QTest::qWaitForWindowActive(form1()));
  }
  QWidget* form1() const { return desktop.Window(WindowId::Form1); }
  // Finds a control by its object name, which is the name it has in the layout. Gives null when
  // the window is not loaded, or when no descendant has both that name and the type T.
  template <typename T>
  T* control(WindowId window, const char* name) const {
    QWidget* form = desktop.Window(window);
    return form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Declared before the desktop so that it is destroyed after it: the desktop holds on to the sink
  // through Connect and must not outlive it.
  Sink sink;
  QtDesktop desktop;
};

// Once the next modal message box is up: hands it to act (which answers it).
void WhenMessageShows(std::function<void(QMessageBox*)> act) {
  // Owned by the application, so it survives this function's return.
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Stopped before act runs: act may process events, and a second tick would hand it the same
      // box again. The timer is deleted later, not at once, because it is still emitting its
      // signal.
      timer->stop();
      timer->deleteLater();
      act(box);
    }
  });
  timer->start();
}

// The pieces of a label's text that a line can break between, as Qt's
// layout finds them: a word, and also each part of a folder's path.
QStringList Unbreakable(const QString& text) {
  QStringList pieces;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype from = 0;
  while (breaks.toNextBoundary() != -1) {
    const qsizetype at = breaks.position();
    pieces.append(text.mid(from, at - from).trimmed());
    from = at;
  }
  return pieces;
}

// The text for no focus makes a failed comparison readable and spares the callers a null check.
QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QStringLiteral("(none)");
}

// qRed, qGreen and qBlue return ints from 0 to 255, so the casts lose nothing; they are written
// out because braces refuse a narrowing conversion.
Rgb ToRgb(QRgb pixel) {
  return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
          static_cast<std::uint8_t>(qBlue(pixel))};
}

// The colours a person sees in a label on the screen: the background at the
// label's corner, and the text where it contrasts most with the background
// (the middle of a stroke, not its smoothed edge).
TextColours SeenColours(QWidget* window, QWidget* label) {
  // The whole window is painted, not the label alone, so that whatever lies behind or over the
  // label counts too. The label must be a direct child of the window, since geometry() is in its
  // parent's coordinates and is used here to index the window's image.
  const QImage image = window->grab().toImage();
  const QRect box = label->geometry();
  // The text starts out equal to the background, the lowest contrast there is. A label whose text
  // cannot be seen therefore comes back with two equal colours and fails the contrast checks.
  TextColours seen{ToRgb(image.pixel(box.topLeft())), ToRgb(image.pixel(box.topLeft()))};
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const Rgb pixel = ToRgb(image.pixel(x, y));
      if (ContrastRatio(pixel, seen.background) > ContrastRatio(seen.text, seen.background)) {
        seen.text = pixel;
      }
    }
  }
  return seen;
}

// For messages only. Black on white reads "text 0,0,0 on 255,255,255: 21.00:1".
QString Describe(const TextColours& c) {
  return QStringLiteral("text %1,%2,%3 on %4,%5,%6: %7:1")
      .arg(c.text.red)
      .arg(c.text.green)
      .arg(c.text.blue)
      .arg(c.background.red)
      .arg(c.background.green)
      .arg(c.background.blue)
      .arg(ContrastRatio(c.text, c.background), 0, 'f', 2);
}

// A palette with the given window, window text, base and text colours.
QPalette Theme(QColor window, QColor windowText, QColor base, QColor text) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, windowText);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::ButtonText, windowText);
  return palette;
}

// Sets the application's palette or font for the time of a test.
struct ThemeFor {
  // The members below are initialised before either constructor body runs, although they are
  // declared last, so they hold the application's state from before the change.
  explicit ThemeFor(const QPalette& theme) { QApplication::setPalette(theme); }
  explicit ThemeFor(const QFont& face) { QApplication::setFont(face); }
  // Puts back both palette and font whichever of them was set. This also undoes a further change
  // that a test makes to the application during the object's life.
  ~ThemeFor() {
    QApplication::setPalette(palette);
    QApplication::setFont(font);
  }
  const QPalette palette = QApplication::palette();
  const QFont font = QApplication::font();
};

// A code text of n groups on one line, as the encoder writes it.
QString CodeLine(int groups) {
  QString text = QStringLiteral("VLMax ");
  const QString letters = QStringLiteral("ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖßàáâãäåæçèéêëìíîïðñòóôõö");
  for (int g = 0; g < groups; ++g) {
    // A fixed pattern, so each run gets the same text. The string has 47 letters: group 0 takes
    // those at 0, 3, 6, 9 and 12, group 1 those at 7, 10, 13, 16 and 19, and the index wraps round
    // at 47.
    for (int i = 0; i < 5; ++i) text += letters[(g * 7 + i * 3) % letters.size()];
    text += u' ';
  }
  return text;
}

// The fit checks of a page's labels in whatever font the desktop gives:
// every control at its layout's place or below it, every label as wide and
// tall as its whole text, and nothing below a label starting inside its
// text.
void ExpectWholeTexts(QWidget* form, WindowId page) {
  const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const ControlLayout& c : LayoutOf(page).controls) {
    auto* widget = form->findChild<QWidget*>(QString::fromStdString(c.name));
    QVERIFY2(widget, c.name.c_str());
    const QRect box = widget->geometry();
    // Never narrower, never to the side, never above its layout's place.
    QCOMPARE(box.left(), PixelsAt(c.left, DesignDpi));
    QVERIFY(box.width() >= PixelsAt(c.width, DesignDpi));
    QVERIFY(box.top() >= PixelsAt(c.top, DesignDpi));
    if (c.kind != ControlKind::Label) {
      QCOMPARE(box.width(), PixelsAt(c.width, DesignDpi));
      continue;
    }
    const int text = widget->heightForWidth(box.width());
    QVERIFY2(text <= box.height(), c.name.c_str());
    for (const QString& word : Unbreakable(static_cast<QLabel*>(widget)->text())) {
      QVERIFY2(widget->fontMetrics().horizontalAdvance(word) <= box.width(), qPrintable(word));
    }
    // The whole text shows: nothing below it starts before its text ends.
    for (QWidget* other : controls) {
      const QRect o = other->geometry();
      if (other == widget || o.top() <= box.top()) continue;
      if (o.left() >= box.right() || o.right() <= box.left()) continue;
      QVERIFY2(o.top() >= box.top() + text,
               qPrintable(QStringLiteral("%1: %2 starts at %3, inside the text down to %4")
                              .arg(c.name.c_str(), other->objectName())
                              .arg(o.top())
                              .arg(box.top() + text)));
    }
  }
  // The window is as tall as its buttons need.
  auto* close = form->findChild<QPushButton*>(QStringLiteral("Command1"));
  QVERIFY(close);
  QVERIFY(form->height() >= close->geometry().bottom());
  QCOMPARE(form->height() - close->geometry().top(), 380 - 352);
}

}  // namespace

class QtDesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowsStandAtTheirPlacesWithTheirControls_data();
  void WindowsStandAtTheirPlacesWithTheirControls();
  void TitleBarButtonsAndBackground();
  void TabWalksTheMainWindowAndFocusStartsInTheFileNameBox();
  void LabelsNameTheirBoxes();
  void PagesAreReadableInEveryTheme_data();
  void PagesAreReadableInEveryTheme();
  void LabelsGrowToFitALargerFont();
  void PagesAreOneHeightInAnyFace_data();
  void PagesAreOneHeightInAnyFace();
  void CaptionsFitTheirControlsAtAnyFontSize();
  void EnterAndSpacePressTheFocusedButtonOnly();
  void WindowsWithoutMaximizeNeverFillTheScreen();
  void NoticesAreWideEnoughForTheirTitle();
  void MessageBoxShowsPromptTitleAndButtons_data();
  void MessageBoxShowsPromptTitleAndButtons();
  void ClipboardHoldsExactlyTheTextAndMarksSecrets();
  void ATextShownAsItIsIsHeldOnceByTheBoxAndTheClipboard();
  void SelectingAnOptionRaisesClickAndDeselectingDoesNot();
  void SetTextReadsBackExactly_data();
  void SetTextReadsBackExactly();
  void EditsOfALongLineKeepTheTextWithoutSoftBreaks();
  void ALineSeparatorTypedIsKept_data();
  void ALineSeparatorTypedIsKept();
  void EditsKeepTheFormOfTheLineBreaksTheyLeaveAlone();
  void SetTextIsOneUndoStep_data();
  void SetTextIsOneUndoStep();
  void PointerShowsTheHourglass();
  void EndProgramClosesEverythingAndNoHandlerRunsAfter();
  void PagesTakeTheFocusOnCloseAndOutliveTheMainWindow();
  void NoWindowClosesThroughItsFrameWhileAHandlerRuns();
  void AFailingHandlerIsReportedAndLeavesTheWindowUsable();
};

void QtDesktopTest::WindowsStandAtTheirPlacesWithTheirControls_data() {
  QTest::addColumn<int>("window");
  QTest::addColumn<QRect>("client");
  for (WindowId id : AllWindows) {
    const WindowLayout& layout = LayoutOf(id);
    QTest::newRow(layout.name.c_str())
        << int(id)
        << QRect(PixelsAt(layout.left, DesignDpi), PixelsAt(layout.top, DesignDpi),
                 PixelsAt(layout.width, DesignDpi), PixelsAt(layout.height, DesignDpi));
  }
}

void QtDesktopTest::WindowsStandAtTheirPlacesWithTheirControls() {
  QFETCH(int, window);
  QFETCH(QRect, client);
  const auto id = static_cast<WindowId>(window);
  // For the Form1 row the window is already loaded and shown by Started, and the two calls below
  // repeat that on a loaded window.
  Started s;
  s.desktop.LoadWindow(id);
  s.desktop.ShowWindow(id);
  QWidget* form = s.desktop.Window(id);
  QVERIFY(form);
  // geometry() leaves out the window's frame, so the row's rectangle is compared with the area
  // inside it.
  QCOMPARE(form->geometry(), client);
  QCOMPARE(form->windowTitle(), QStringLiteral("Velmira Max"));
  QVERIFY(!form->windowIcon().isNull());
  QCOMPARE(form->windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));

  // Every control at its place and size; labels may be taller where the face
  // needs more room. Resizing the window moves nothing.
  form->resize(client.width() + 100, client.height() + 60);
  for (const ControlLayout& c : LayoutOf(id).controls) {
    QWidget* widget = form->findChild<QWidget*>(QString::fromStdString(c.name));
    QVERIFY2(widget, c.name.c_str());
    // Places in the layout are relative to the control's parent, as geometry() is, so controls
    // inside a frame need no conversion.
    const QRect expected(PixelsAt(c.left, DesignDpi), PixelsAt(c.top, DesignDpi),
                         PixelsAt(c.width, DesignDpi), PixelsAt(c.height, DesignDpi));
    const QRect actual = widget->geometry();
    QCOMPARE(actual.topLeft(), expected.topLeft());
    QCOMPARE(actual.width(), expected.width());
    if (c.kind == ControlKind::Label) {
      QVERIFY2(actual.height() >= expected.height(), c.name.c_str());
      // A label's text fits in its box.
      auto* label = static_cast<QLabel*>(widget);
      // A label wraps, so the height it needs depends on its width: heightForWidth gives the
      // height of the wrapped text at the width it really has.
      QVERIFY2(label->heightForWidth(actual.width()) <= actual.height(), c.name.c_str());
    } else {
      QCOMPARE(actual.height(), expected.height());
    }
    const QWidget* parent = widget->parentWidget();
    // A control without a parent in the layout is a direct child of the window, whose object name
    // is the layout's name.
    QCOMPARE(parent->objectName(),
             QString::fromStdString(c.parent ? std::string(NameOf(*c.parent)) : LayoutOf(id).name));
  }
}

void QtDesktopTest::TitleBarButtonsAndBackground() {
  Started s;
  for (WindowId page : InstructionPages()) s.desktop.LoadWindow(page);
  const Qt::WindowFlags form1 = s.form1()->windowFlags();
  QVERIFY(form1 & Qt::WindowMinimizeButtonHint);
  QVERIFY(form1 & Qt::WindowCloseButtonHint);
  QVERIFY(form1 & Qt::WindowSystemMenuHint);
  QVERIFY(!(form1 & Qt::WindowMaximizeButtonHint));
  QVERIFY(!s.form1()->autoFillBackground());
  QVERIFY(!InstructionPages().empty());
  for (WindowId page : InstructionPages()) {
    QWidget* form = s.desktop.Window(page);
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint)));
    QVERIFY(form->autoFillBackground());
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    for (QLabel* label : form->findChildren<QLabel*>()) {
      QVERIFY(label->autoFillBackground());
      QVERIFY(label->wordWrap());
      QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
      QCOMPARE(label->textFormat(), Qt::PlainText);
    }
  }
  // No button is a default button.
  for (QPushButton* button : s.form1()->findChildren<QPushButton*>()) {
    QVERIFY(!button->autoDefault());
    QVERIFY(!button->isDefault());
  }
  // Where two labels overlap, the higher number is in front.
  QWidget* form2 = s.desktop.Window(WindowId::Form2);
  const QList<QObject*> order = form2->children();
  auto at = [&](const char* name) {
    return order.indexOf(form2->findChild<QLabel*>(QString::fromLatin1(name)));
  };
  QVERIFY(at("Label2") < at("Label3"));
  QVERIFY(at("Label7") < at("Label8"));
  QVERIFY(at("Label9") < at("Label10"));
}

// Follows the focus with real key presses, starting from where the program puts it. The order is a
// ring of eight stops, so eight presses of Tab come back to Text3.
void QtDesktopTest::TabWalksTheMainWindowAndFocusStartsInTheFileNameBox() {
  Started s;
  QCOMPARE(FocusName(), QStringLiteral("Text3"));
  // The option buttons are one stop, as a group of option buttons is; the
  // arrow keys move inside it.
  const QStringList expected = {"Command4", "Command2", "Text1",    "Option1",
                                "Text2",    "Command1", "Command3", "Text3"};
  QStringList walked;
  for (int i = 0; i < expected.size(); ++i) {
    // The focus widget is asked for anew on each round, because each press goes to the control
    // that the previous one reached.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked << FocusName();
  }
  QCOMPARE(walked, expected);
  // Shift+Tab walks back.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(FocusName(), QStringLiteral("Command3"));
  // Tab and Enter in the main box: Tab leaves, Enter starts a new line.
  auto* text1 = s.control<QPlainTextEdit>(WindowId::Form1, "Text1");
  text1->setFocus();
  QTest::keyClicks(text1, "ab");
  QTest::keyClick(text1, Qt::Key_Return);
  QTest::keyClicks(text1, "c");
  // Read before Tab is pressed. A line break typed by the user reads back as CR LF, although the
  // widget itself holds no such pair.
  QCOMPARE(s.desktop.ReadBoxText(BoxId::Text1), UString(u"ab\r\nc"));
  QTest::keyClick(text1, Qt::Key_Tab);
  QCOMPARE(FocusName(), QStringLiteral("Option1"));
  // Moving the focus through the option buttons and the buttons must not raise a Click.
  QCOMPARE(s.sink.events, (QStringList{"Form1.Load"}));
}

void QtDesktopTest::LabelsNameTheirBoxes() {
  Started s;
  const struct {
    const char* box;
    const char* label;
    const char* name;
  } cases[] = {{"Text3", "Label2", "File Name"}, {"Text2", "Label1", "Encryption Key"}};
  for (const auto& c : cases) {
    auto* label = s.control<QLabel>(WindowId::Form1, c.label);
    QWidget* box = s.control<QWidget>(WindowId::Form1, c.box);
    QCOMPARE(label->buddy(), box);
    QCOMPARE(label->text(), QString::fromLatin1(c.name));
    QCOMPARE(box->accessibleName(), QString::fromLatin1(c.name));
  }
  // Text1 has no label to name it, so its name for assistive tools comes from the layout. The
  // check relies on Text1 being the first control in Form1's layout.
  QCOMPARE(s.control<QWidget>(WindowId::Form1, "Text1")->accessibleName(),
           QString::fromStdString(LayoutOf(WindowId::Form1).controls.front().accessibleName));
  auto* text1 = s.control<QPlainTextEdit>(WindowId::Form1, "Text1");
  // A vertical bar that is always there keeps the width available to the text constant, so wrapped
  // lines do not move when the text grows past the box.
  QCOMPARE(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(text1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  auto* text2 = s.control<QPlainTextEdit>(WindowId::Form1, "Text2");
  QCOMPARE(text2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(text2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(s.control<QLineEdit>(WindowId::Form1, "Text3"));
  QCOMPARE(s.control<QGroupBox>(WindowId::Form1, "Frame1")->title(), QStringLiteral("Select"));
}

void QtDesktopTest::PagesAreReadableInEveryTheme_data() {
  QTest::addColumn<QPalette>("theme");
  // Tells whether the page must be exactly white. Under the dark themes only the contrast and an
  // even background are asked for.
  QTest::addColumn<bool>("white");
  QTest::newRow("light") << QApplication::palette() << true;
  QTest::newRow("light, grey text") << Theme(QColor(239, 239, 239), QColor(80, 80, 80), Qt::white,
                                             QColor(80, 80, 80))
                                    << true;
  // Adwaita-Dark's colours.
  QTest::newRow("dark") << Theme(QColor(53, 53, 53), QColor(238, 238, 236), QColor(45, 45, 45),
                                 QColor(238, 238, 236))
                        << false;
  QTest::newRow("high contrast, inverted") << Theme(Qt::black, Qt::white, Qt::black, Qt::yellow) << false;
}

void QtDesktopTest::PagesAreReadableInEveryTheme() {
  QFETCH(QPalette, theme);
  QFETCH(bool, white);
  ThemeFor themed(theme);
  Started s;
  QVERIFY(!InstructionPages().empty());
  for (WindowId page : InstructionPages()) {
    s.desktop.LoadWindow(page);
    s.desktop.ShowWindow(page);
    QWidget* form = s.desktop.Window(page);
    for (const ControlLayout& label : LayoutOf(page).controls) {
      if (label.kind != ControlKind::Label) continue;
      const char* name = label.name.c_str();
      const TextColours seen = SeenColours(form, s.control<QLabel>(page, name));
      qInfo("%s %s: %s", NameOf(page).data(), name, qPrintable(Describe(seen)));
      QVERIFY2(ContrastRatio(seen.text, seen.background) >= MinimumTextContrast, qPrintable(Describe(seen)));
      if (white) QCOMPARE(seen.background, White);
      // The same colour behind the labels as around them.
      QCOMPARE(ToRgb(form->grab().toImage().pixel(2, 2)), seen.background);
    }
  }
  // The theme turns dark while a page is open: the page takes the dark
  // theme's colours; back to the first theme, it is as it was.
  QApplication::setPalette(
      Theme(QColor(53, 53, 53), QColor(238, 238, 236), QColor(45, 45, 45), QColor(238, 238, 236)));
  QWidget* form3 = s.desktop.Window(WindowId::Form3);
  TextColours seen = SeenColours(form3, s.control<QLabel>(WindowId::Form3, "Label2"));
  QVERIFY2(ContrastRatio(seen.text, seen.background) >= MinimumTextContrast, qPrintable(Describe(seen)));
  QCOMPARE(seen.background, (Rgb{45, 45, 45}));
  QApplication::setPalette(theme);
  seen = SeenColours(form3, s.control<QLabel>(WindowId::Form3, "Label2"));
  QVERIFY2(ContrastRatio(seen.text, seen.background) >= MinimumTextContrast, qPrintable(Describe(seen)));
  if (white) QCOMPARE(seen.background, White);
}

void QtDesktopTest::LabelsGrowToFitALargerFont() {
  Started s;
  // Half as large again as the program's own default face: what a larger
  // font setting of the desktop does to a label's text.
  QFont larger = QApplication::font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  ThemeFor themed(larger);
  QVERIFY(!InstructionPages().empty());
  for (WindowId page : InstructionPages()) {
    s.desktop.LoadWindow(page);
    ExpectWholeTexts(s.desktop.Window(page), page);
    if (QTest::currentTestFailed()) return;
  }
  // The second page's long Label7 pushes Label8 and the buttons down.
  QVERIFY(s.control<QLabel>(WindowId::Form3, "Label8")->y() > 4680 / 15);
  QVERIFY(s.desktop.Window(WindowId::Form3)->height() > 380);
}

void QtDesktopTest::PagesAreOneHeightInAnyFace_data() {
  QTest::addColumn<QString>("face");
  QTest::addColumn<double>("scale");
  // The program's own face, as the system gives it; the face the layouts
  // were drawn for, and the one a system without it gives, whose words
  // break the lines at other places.
  for (const char* face : {"", "Liberation Sans", "DejaVu Sans"}) {
    for (double scale : {1.25, 1.5, 2.0}) {
      QTest::addRow("%s %gx", *face ? face : "the program's face", scale)
          << QString::fromLatin1(face) << scale;
    }
  }
}

// VLMAX_TEST_FACE: the face that the system is meant to give for the
// program's own (a run with a font configuration of its own).
void QtDesktopTest::PagesAreOneHeightInAnyFace() {
  QFETCH(QString, face);
  QFETCH(double, scale);
  Started s;
  QFont font = face.isEmpty() ? QApplication::font() : QFont(face);
  font.setPointSizeF(DesignPoints * scale);
  const QString drawnIn = QFontInfo(font).family();
  qInfo("drawn in %s", qPrintable(drawnIn));
  // The system has the face, or the row would test another.
  if (!face.isEmpty()) QCOMPARE(drawnIn, face);
  if (face.isEmpty() && qEnvironmentVariableIsSet("VLMAX_TEST_FACE"))
    QCOMPARE(drawnIn, qEnvironmentVariable("VLMAX_TEST_FACE"));
  ThemeFor themed(font);
  std::optional<QRect> first, close;
  for (WindowId page : InstructionPages()) {
    s.desktop.LoadWindow(page);
    QWidget* form = s.desktop.Window(page);
    ExpectWholeTexts(form, page);
    if (QTest::currentTestFailed()) return;
    const ControlLayout* closes = PageButtonOf(page, PageButton::Close);
    QVERIFY(closes);
    const QRect button = s.control<QPushButton>(page, closes->name.c_str())->geometry();
    if (!first) first = form->geometry(), close = button;
    // Turning the page keeps its height and its Close button's place.
    QCOMPARE(form->height(), first->height());
    QCOMPARE(button, *close);
  }
  QVERIFY(first);
}

// At the design font and, run on a display with a larger font DPI
// (QT_FONT_DPI=120, 144, 192: what tests/x11/font_sizes.sh does), at 1.25,
// 1.5 and 2 times: every window as large as its layout at the DPI the font
// asks for, so its proportions stay, and no caption wider than its control.
void QtDesktopTest::CaptionsFitTheirControlsAtAnyFontSize() {
  Started s;
  const int dpi = LayoutDpi();
  qInfo("font DPI %d: the windows are laid out at %d DPI",
        int(QApplication::primaryScreen()->logicalDotsPerInchY()), dpi);
  for (WindowId id : AllWindows) {
    s.desktop.LoadWindow(id);
    s.desktop.ShowWindow(id);
    QWidget* form = s.desktop.Window(id);
    const WindowLayout& layout = LayoutOf(id);
    QCOMPARE(form->width(), PixelsAt(layout.width, dpi));
    QVERIFY(form->height() >= PixelsAt(layout.height, dpi));
    for (const ControlLayout& c : layout.controls) {
      auto* widget = form->findChild<QWidget*>(QString::fromStdString(c.name));
      QVERIFY2(widget, c.name.c_str());
      const QString what = QStringLiteral("%1.%2 at %3 DPI")
                               .arg(QString::fromStdString(layout.name), QString::fromStdString(c.name))
                               .arg(dpi);
      QCOMPARE(widget->width(), PixelsAt(c.width, dpi));
      const QFontMetrics metrics = widget->fontMetrics();
      QStyle* style = widget->style();
      int needed = 0;
      switch (c.kind) {
        case ControlKind::Button:
          needed = metrics.horizontalAdvance(static_cast<QPushButton*>(widget)->text()) +
                   2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
          break;
        case ControlKind::OptionButton:
          needed = metrics.horizontalAdvance(static_cast<QRadioButton*>(widget)->text()) +
                   style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget) +
                   style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, widget);
          break;
        case ControlKind::Frame:
          needed = metrics.horizontalAdvance(static_cast<QGroupBox*>(widget)->title());
          break;
        case ControlKind::Label: {
          auto* label = static_cast<QLabel*>(widget);
          for (const QString& word : Unbreakable(label->text()))
            needed = std::max(needed, metrics.horizontalAdvance(word));
          QVERIFY2(label->heightForWidth(widget->width()) <= widget->height(),
                   qPrintable(what + ": text taller than its label"));
          break;
        }
        case ControlKind::TextBox:
          break;
      }
      QVERIFY2(needed <= widget->width(),
               qPrintable(what + QStringLiteral(": caption needs %1 pixels, the control is %2 wide")
                                     .arg(needed)
                                     .arg(widget->width())));
      if (c.kind == ControlKind::Button || c.kind == ControlKind::OptionButton) {
        QVERIFY2(metrics.height() <= widget->height(),
                 qPrintable(what + ": caption taller than its control"));
      }
    }
  }
}

// Sends keys to whatever has the focus and then compares the whole list of events, so a press too
// many shows as well as one too few.
void QtDesktopTest::EnterAndSpacePressTheFocusedButtonOnly() {
  Started s;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // in the file name box
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(FocusName(), QStringLiteral("Command4"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The Enter key of the number pad carries KeypadModifier. It must still count as a plain press,
  // unlike Enter with Ctrl further down.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // A held key presses once.
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(QApplication::focusWidget(), &repeated);
  // Enter with a modifier is not a press.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  // Three presses count: Return, the pad's Enter and Space. Return in the file name box, the
  // repeat and Ctrl+Return leave no event.
  QCOMPARE(s.sink.events, (QStringList{"Form1.Load", "Form1.Command4", "Form1.Command4", "Form1.Command4"}));
  // In the key box Enter is a line break, and presses nothing.
  auto* text2 = s.control<QPlainTextEdit>(WindowId::Form1, "Text2");
  text2->setFocus();
  QTest::keyClicks(text2, "a");
  QTest::keyClick(text2, Qt::Key_Return);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text2) == UString(u"a\r\n"));
  // Still the four events from above, so the Return typed in the key box pressed no button.
  QCOMPARE(s.sink.events.size(), 4);

  // On a page: Enter presses "Close", where the focus starts; Escape closes
  // nothing, as a window that is not a dialog.
  s.desktop.LoadWindow(WindowId::Form2);
  s.desktop.ShowWindow(WindowId::Form2);
  // Without an active window the application has no focus widget, and the key presses below would
  // have no target.
  QVERIFY(QTest::qWaitForWindowActive(s.desktop.Window(WindowId::Form2)));
  QCOMPARE(FocusName(), QStringLiteral("Command1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The first four events belong to the main window. That Form2.Command1 arrives after Escape also
  // shows that Escape left the page open.
  QCOMPARE(s.sink.events.mid(4), (QStringList{"Form2.Load", "Form2.Command1"}));
}

void QtDesktopTest::WindowsWithoutMaximizeNeverFillTheScreen() {
  Started s;
  s.desktop.LoadWindow(WindowId::Form2);
  s.desktop.ShowWindow(WindowId::Form2);
  for (QWidget* form : {s.form1(), s.desktop.Window(WindowId::Form2)}) {
    for (Qt::WindowState state : {Qt::WindowFullScreen, Qt::WindowMaximized}) {
      form->setWindowState(state);
      // The window may need a turn of the event loop to go back to its normal state, so the
      // comparison is retried until it holds or times out.
      QTRY_COMPARE(form->windowState(), Qt::WindowNoState);
    }
    // Minimized and back is the user's to choose.
    form->setWindowState(Qt::WindowMinimized);
    // Gives the window time to undo the state, if it were going to, so that the next check does
    // not pass too early.
    QTest::qWait(10);
    QCOMPARE(form->windowState(), Qt::WindowMinimized);
    form->setWindowState(Qt::WindowNoState);
  }
}

void QtDesktopTest::NoticesAreWideEnoughForTheirTitle() {
  Started s;
  int width = 0;
  // Set up before ShowMessage, which returns only after the click made in here. The width has to
  // be read while the box is still up.
  WhenMessageShows([&](QMessageBox* box) {
    width = box->width();
    box->button(QMessageBox::Ok)->click();
  });
  s.desktop.ShowMessage(u"There is no Key", Buttons::Ok, u"VelmiraMax");
  // The title in a bold title face of 11 points, beside a window menu and
  // four buttons of 24 pixels.
  QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  title.setBold(true);
  // At least 11 points, and more where the system's title font is larger.
  title.setPointSizeF(std::max(11.0, title.pointSizeF()));
  // The menu and the four buttons make five squares of 24 pixels, so 120 pixels are added to the
  // width of the title.
  const int needed = QFontMetrics(title).horizontalAdvance(QStringLiteral("VelmiraMax")) + 5 * 24;
  qInfo("the notice is %d pixels wide; its title needs %d", width, needed);
  QVERIFY(width >= needed);
}

// Each row names the buttons, the way the user answers and what comes back. All ways of leaving
// other than OK are listed with 0, also for a box that has no Cancel button.
void QtDesktopTest::MessageBoxShowsPromptTitleAndButtons_data() {
  QTest::addColumn<bool>("okCancel");
  QTest::addColumn<QString>("answer");  // "OK", "Cancel", "close box", "Escape"
  QTest::addColumn<int>("result");
  QTest::newRow("OK alone, OK") << false << "OK" << AnswerOk;
  QTest::newRow("OK alone, close box") << false << "close box" << 0;
  QTest::newRow("OK alone, Escape") << false << "Escape" << 0;
  QTest::newRow("OK and Cancel, OK") << true << "OK" << AnswerOk;
  QTest::newRow("OK and Cancel, Enter") << true << "Enter" << AnswerOk;
  QTest::newRow("OK and Cancel, Cancel") << true << "Cancel" << 0;
  QTest::newRow("OK and Cancel, close box") << true << "close box" << 0;
  QTest::newRow("OK and Cancel, Escape") << true << "Escape" << 0;
}

void QtDesktopTest::MessageBoxShowsPromptTitleAndButtons() {
  QFETCH(bool, okCancel);
  QFETCH(QString, answer);
  QFETCH(int, result);
  Started s;
  QString text, title;
  QStringList buttons;
  // Each flag starts at the value that the checks at the end reject, so none of them can pass
  // without having been read from the box.
  bool icon = true, modal = false, defaultOk = false;
  WhenMessageShows([&](QMessageBox* box) {
    text = box->text();
    title = box->windowTitle();
    icon = box->icon() != QMessageBox::NoIcon || !box->iconPixmap().isNull();
    modal = box->windowModality() == Qt::ApplicationModal;
    // The ampersand marks a keyboard shortcut in a caption, and a style or translation may add
    // one; it is taken out before comparing.
    for (QAbstractButton* b : box->buttons()) buttons << b->text().remove(u'&');
    defaultOk = box->defaultButton() && box->defaultButton()->text().remove(u'&') == "OK";
    if (answer == "close box") {
      box->close();
    } else if (answer == "Escape") {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (answer == "Enter") {
      // The key goes to the box and not to a button, so it tests which button is the default.
      QTest::keyClick(box, Qt::Key_Return);
    } else {
      for (QAbstractButton* b : box->buttons()) {
        if (b->text().remove(u'&') == answer) b->click();
      }
    }
  });
  // The prompt holds CR LF breaks, two blanks in a row and something that looks like a tag. The
  // box must receive LF breaks and the rest unchanged.
  const int got = s.desktop.ShowMessage(u"If you Exit, the Clipboard will be\r\ncleared.  Or\r\nnot <b>",
                                        okCancel ? Buttons::OkCancel : Buttons::Ok, u"VelmiraMax");
  // Only OK or not OK is compared: a row's 0 stands for any answer other than AnswerOk.
  QCOMPARE(got == AnswerOk, result == AnswerOk);
  QCOMPARE(text, QStringLiteral("If you Exit, the Clipboard will be\ncleared.  Or\nnot <b>"));
  QCOMPARE(title, QStringLiteral("VelmiraMax"));
  // The order of the buttons depends on the desktop's style, so they are compared sorted.
  buttons.sort();
  const QStringList expected = okCancel ? QStringList{"Cancel", "OK"} : QStringList{"OK"};
  QCOMPARE(buttons, expected);
  QVERIFY(!icon);
  QVERIFY(modal);
  QVERIFY(defaultOk);
}

void QtDesktopTest::ClipboardHoldsExactlyTheTextAndMarksSecrets() {
  Started s;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Ends with a blank, a line break, a no-break space and a control character: the kinds of
  // character that trimming or a conversion would lose.
  const UString code = u"VLMax ÇåÈóÉ ëÈñÉå \r\n\u00A0\u0081";
  QVERIFY(s.desktop.ClearClipboard());
  QVERIFY(s.desktop.PutClipboardText(code, ClipboardSensitivity::Ordinary));
  QCOMPARE(clipboard->text(), ToQString(code));
  QCOMPARE(clipboard->mimeData()->data("text/plain;charset=utf-8"), ToQString(code).toUtf8());
  // Clipboard managers that honour this format keep a text marked "secret" out of their history.
  // An ordinary text must not carry the format at all.
  QVERIFY(!clipboard->mimeData()->hasFormat("x-kde-passwordManagerHint"));
  QVERIFY(s.desktop.ReadClipboardText() == code);

  const UString plain = u"Meet me at noon.\r\n";
  QVERIFY(s.desktop.ClearClipboard());
  QVERIFY(s.desktop.PutClipboardText(plain, ClipboardSensitivity::Secret));
  QCOMPARE(clipboard->text(), ToQString(plain));
  QCOMPARE(clipboard->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));

  QVERIFY(s.desktop.ClearClipboard());
  QVERIFY(clipboard->text().isEmpty());
  // The result must hold a value, and that value is the empty text. An optional without a value
  // would not compare equal.
  QVERIFY(s.desktop.ReadClipboardText() == UString());
  // A clipboard with a picture and no text has no text for the program.
  auto* picture = new QMimeData;
  picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
  // The clipboard takes ownership of the data, so it is not deleted here.
  clipboard->setMimeData(picture);
  QVERIFY(s.desktop.ReadClipboardText() == UString());
}

void QtDesktopTest::ATextShownAsItIsIsHeldOnceByTheBoxAndTheClipboard() {
  Started s;
  auto* text1 = s.control<MultiLineBox>(WindowId::Form1, "Text1");
  const QString code = CodeLine(3000) + "\r\n" + CodeLine(1500);
  s.desktop.SetBoxText(BoxId::Text1, ToUString(code));
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(code));
  QVERIFY(s.desktop.ClearClipboard());
  QVERIFY(s.desktop.PutClipboardText(s.desktop.ReadBoxText(BoxId::Text1), ClipboardSensitivity::Ordinary));
  // Once the handler is done, the box holds the text as it was set, which
  // the clipboard has.
  QTRY_VERIFY(!text1->HeldText().isNull());
  QCOMPARE(text1->HeldText(), code);
  QCOMPARE(QGuiApplication::clipboard()->text(), code);
  // Once edited, the box reads its document, and the edit is in the text.
  text1->setFocus();
  QTest::keyClick(text1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(text1, Qt::Key_X);
  QVERIFY(text1->HeldText().isNull());
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(code + "x"));
  QCOMPARE(QGuiApplication::clipboard()->text(), code);
  // Edited before the box holds the text, the clipboard has it as it was
  // set all the same.
  s.desktop.SetBoxText(BoxId::Text1, ToUString(code));
  QVERIFY(s.desktop.PutClipboardText(s.desktop.ReadBoxText(BoxId::Text1), ClipboardSensitivity::Ordinary));
  QTest::keyClick(text1, Qt::Key_X);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString("x" + code));
  QCOMPARE(QGuiApplication::clipboard()->text(), code);
  // A text that the box shows otherwise (a lone LF) is kept by the core.
  const UString lone = ToUString(CodeLine(1500)) + u"\n" + ToUString(CodeLine(1500));
  s.desktop.SetBoxText(BoxId::Text1, lone);
  QVERIFY(text1->HeldText().isNull());
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == lone);
}

// The options work as commands: choosing one runs its handler, which sets the button back, so the
// same one can be chosen again.
void QtDesktopTest::SelectingAnOptionRaisesClickAndDeselectingDoesNot() {
  Started s;
  auto* option1 = s.control<QRadioButton>(WindowId::Form1, "Option1");
  auto* option2 = s.control<QRadioButton>(WindowId::Form1, "Option2");
  QVERIFY(!option1->isChecked() && !option2->isChecked());
  // The handler finds its button selected and sets it back.
  bool selectedInHandler = false;
  s.sink.actions["Form1.Option1"] = [&] {
    // Read inside the handler, since it shows that the button is already selected when Click
    // arrives; after the deselection the state is gone.
    selectedInHandler = option1->isChecked();
    s.desktop.DeselectOption(OptionId::Option1);
  };
  s.sink.actions["Form1.Option2"] = [&] { s.desktop.DeselectOption(OptionId::Option2); };

  QTest::mouseClick(option1, Qt::LeftButton);
  QVERIFY(selectedInHandler);
  QVERIFY(!option1->isChecked());
  QTest::mouseClick(option1, Qt::LeftButton);  // the same command again
  option2->setFocus();
  QTest::keyClick(option2, Qt::Key_Space);
  // With none selected, an arrow key moves the focus only; Space selects.
  option1->setFocus();
  QTest::keyClick(option1, Qt::Key_Down);
  QCOMPARE(FocusName(), QStringLiteral("Option2"));
  // Load, Option1 twice and Option2 once. The arrow key has added nothing.
  QCOMPARE(s.sink.events.size(), 4);
  QTest::keyClick(option2, Qt::Key_Space);
  QCOMPARE(s.sink.events,
           (QStringList{"Form1.Load", "Form1.Option1", "Form1.Option1", "Form1.Option2", "Form1.Option2"}));
  QVERIFY(!option1->isChecked() && !option2->isChecked());

  // Deselecting a selected button outside a handler raises nothing either.
  s.sink.actions.clear();
  QTest::mouseClick(option2, Qt::LeftButton);
  QVERIFY(option2->isChecked());
  s.desktop.DeselectOption(OptionId::Option2);
  QVERIFY(!option2->isChecked());
  // The five events from above and the click on Option2. The deselection itself adds none.
  QCOMPARE(s.sink.events.size(), 6);
}

// Text that passes through an editor can lose its exact form: line breaks of different kinds, NUL,
// no-break spaces, separators and lines long enough to be split for display. Twelve texts for each
// of three boxes give 36 rows, and Text3, a single-line field, has to give back line breaks as
// well.
void QtDesktopTest::SetTextReadsBackExactly_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<QString>("text");
  const struct {
    const char* name;
    QString text;
  } texts[] = {
      {"lone LF", QStringLiteral("one\ntwo")},
      {"lone CR", QStringLiteral("one\rtwo")},
      {"LF CR", QStringLiteral("one\n\rtwo")},
      {"NUL", QString(QStringLiteral("a%1b")).arg(QChar(0))},
      {"no-break space", QStringLiteral("a\u00A0b\u00A0")},
      {"C1 characters", QStringLiteral("\u0081\u008D\u008F\u0090\u009D")},
      {"final CR LF", QStringLiteral("the quick brown fox\r\n")},
      {"paragraph and line separators", QStringLiteral("a\u2029b\u2028c")},
      {"blanks and tabs", QStringLiteral("  a\t\tb  ")},
      {"empty", QString()},
      {"a code text line", CodeLine(4000)},
      {"long lines with lone CRs", CodeLine(900) + "\r" + CodeLine(700) + "\n\n" + QString(5000, u'x')},
  };
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    for (const auto& t : texts) {
      QTest::addRow("Text%d, %s", int(box) + 1, t.name) << int(box) << t.text;
    }
  }
}

void QtDesktopTest::SetTextReadsBackExactly() {
  QFETCH(int, box);
  QFETCH(QString, text);
  Started s;
  const auto id = static_cast<BoxId>(box);
  // Something is put in first, so that the row with the empty text shows that the old content is
  // really replaced.
  s.desktop.SetBoxText(id, u"something before");
  s.desktop.SetBoxText(id, ToUString(text));
  QVERIFY(s.desktop.ReadBoxText(id) == ToUString(text));
  // Showing it changes nothing.
  QTest::qWait(1);
  QVERIFY(s.desktop.ReadBoxText(id) == ToUString(text));
}

void QtDesktopTest::ALineSeparatorTypedIsKept_data() {
  QTest::addColumn<bool>("inputMethod");
  QTest::addRow("a key's text") << false;
  QTest::addRow("an input method's commit") << true;
}

// The box shows a long line's screen lines apart by line separators of its
// own; one the user types is a line break of the text all the same, typed
// and so CR LF, not a soft break that the text read back leaves out.
void QtDesktopTest::ALineSeparatorTypedIsKept() {
  QFETCH(bool, inputMethod);
  Started s;
  auto* text1 = s.control<MultiLineBox>(WindowId::Form1, "Text1");
  const QString code = CodeLine(3000);
  s.desktop.SetBoxText(BoxId::Text1, ToUString(code));
  text1->setFocus();
  QTextCursor cursor = text1->textCursor();
  cursor.setPosition(5);
  text1->setTextCursor(cursor);
  const QString typed = QStringLiteral("x\u2028y");
  if (inputMethod) {
    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QCoreApplication::sendEvent(text1, &commit);
  } else {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QCoreApplication::sendEvent(text1, &key);
  }
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) ==
          ToUString(code.left(5) + QStringLiteral("x\r\ny") + code.mid(5)));
}

void QtDesktopTest::EditsOfALongLineKeepTheTextWithoutSoftBreaks() {
  Started s;
  auto* text1 = s.control<MultiLineBox>(WindowId::Form1, "Text1");
  const QString code = CodeLine(3000);
  s.desktop.SetBoxText(BoxId::Text1, ToUString(code));
  // Shown in screen lines that each fit the box, several to a block, and
  // counted before the blocks are laid out, so that the scroll bar does not
  // change as the view reaches them.
  QVERIFY(text1->SoftBreakCount() > 100);
  QTest::qWait(1);
  QTextDocument* doc = text1->document();
  QVERIFY(doc->blockCount() < text1->SoftBreakCount() / 4);
  const int lines = doc->lineCount();
  const int scrollRange = text1->verticalScrollBar()->maximum();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    doc->documentLayout()->blockBoundingRect(block);
    QCOMPARE(block.layout()->lineCount(), static_cast<int>(block.text().count(QChar::LineSeparator)) + 1);
  }
  QCOMPARE(doc->lineCount(), lines);
  QCOMPARE(scrollRange, lines - text1->verticalScrollBar()->pageStep());
  // End goes to the end of a screen line, before its soft break.
  text1->setFocus();
  QTest::keyClick(text1, Qt::Key_End);
  const int firstLine = doc->begin().layout()->lineAt(0).textLength() - 1;
  QTest::keyClick(text1, Qt::Key_Z);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(QString(code).insert(firstLine, u'z')));
  QTest::keyClick(text1, Qt::Key_Backspace);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(code));
  // A triple click selects the screen line, with the break after it.
  const QPoint inFirstLine = text1->cursorRect(QTextCursor(doc)).center() + QPoint(20, 0);
  QTest::mouseDClick(text1->viewport(), Qt::LeftButton, {}, inFirstLine);
  QTest::mouseClick(text1->viewport(), Qt::LeftButton, {}, inFirstLine);
  QCOMPARE(text1->textCursor().selectionStart(), 0);
  QCOMPARE(text1->textCursor().selectionEnd(), firstLine + 1);
  // Typing at the end, Enter in the middle, Backspace at the start of a
  // screen line: the text is the code text with those edits, nothing more.
  QTest::keyClick(text1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(text1, "xy");
  QString expected = code + "xy";
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(expected));

  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);  // the third screen line
  text1->setTextCursor(cursor);
  cursor.setPosition(0, QTextCursor::KeepAnchor);
  const QString before = cursor.selectedText().remove(QChar::LineSeparator).remove(QChar::ParagraphSeparator);
  QTest::keyClick(text1, Qt::Key_Backspace);  // the blank at the end of the screen line above
  expected.remove(before.size() - 1, 1);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(expected));
  // Enter and Shift+Enter both start a new line there.
  QTest::keyClick(text1, Qt::Key_Return);
  QTest::keyClick(text1, Qt::Key_Return, Qt::ShiftModifier);
  expected.insert(before.size() - 1, "\r\n\r\n");
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(expected));

  // Copying gives the text without soft breaks (and LF for the line break).
  text1->selectAll();
  text1->copy();
  QString copied = expected;
  copied.replace("\r\n", "\n");
  QCOMPARE(QGuiApplication::clipboard()->text(), copied);
  // Pasting a long line into a box is shown the same way and reads back.
  text1->clear();
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1).empty());
  text1->paste();
  QVERIFY(text1->SoftBreakCount() > 100);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text1) == ToUString(expected));
}

// The key mixes an LF, a CR and a paragraph separator, which all look alike in the box. Edits
// elsewhere in the text must not turn them into one common form.
void QtDesktopTest::EditsKeepTheFormOfTheLineBreaksTheyLeaveAlone() {
  Started s;
  auto* text2 = s.control<MultiLineBox>(WindowId::Form1, "Text2");
  const UString key = u"one\ntwo\rthree\u2029four";
  s.desktop.SetBoxText(BoxId::Text2, key);
  text2->setFocus();
  QTest::keyClick(text2, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(text2, Qt::Key_X);
  QTest::keyClick(text2, Qt::Key_Backspace);
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text2) == key);
  // Typing at the very start shifts each break by one place, so a form remembered by its position
  // has to move along with the text.
  QTest::keyClick(text2, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(text2, "<");
  QTest::keyClick(text2, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(text2, Qt::Key_Return);
  // The old breaks keep their form, and only the newly typed one is CR LF.
  QVERIFY(s.desktop.ReadBoxText(BoxId::Text2) == u"<" + key + u"\r\n");
}

void QtDesktopTest::SetTextIsOneUndoStep_data() {
  QTest::addColumn<int>("box");
  QTest::addColumn<QString>("text");
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    QTest::addRow("Text%d, short", int(box) + 1) << int(box) << QStringLiteral("VLMax ÇåÈóÉ ");
    QTest::addRow("Text%d, a long line", int(box) + 1) << int(box) << CodeLine(2000);
  }
}

// Setting a text must be one step of its own in the undo list: neither joined to the typing before
// it nor split into several when a long line is broken up for display.
void QtDesktopTest::SetTextIsOneUndoStep() {
  QFETCH(int, box);
  QFETCH(QString, text);
  Started s;
  const auto id = static_cast<BoxId>(box);
  QWidget* widget = s.control<QWidget>(WindowId::Form1, "Text1");
  if (id == BoxId::Text2) widget = s.control<QWidget>(WindowId::Form1, "Text2");
  if (id == BoxId::Text3) widget = s.control<QWidget>(WindowId::Form1, "Text3");
  widget->setFocus();
  QTest::keyClicks(widget, "typed");
  s.desktop.SetBoxText(id, ToUString(text));
  QVERIFY(s.desktop.ReadBoxText(id) == ToUString(text));
  QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
  // The box must not go on reporting the text last set: after the undo it has to read what it now
  // shows.
  QVERIFY(s.desktop.ReadBoxText(id) == UString(u"typed"));  // an undo is an edit
  QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(s.desktop.ReadBoxText(id) == ToUString(text));
}

// Qt keeps override cursors on a stack, one entry for each call. Asking twice for the hourglass
// must add a single entry, so that one return to the default clears it, and a default without an
// hourglass must remove nothing.
void QtDesktopTest::PointerShowsTheHourglass() {
  Started s;
  s.desktop.SetPointer(WindowId::Form1, Pointer::Hourglass);
  QVERIFY(QGuiApplication::overrideCursor());
  QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  s.desktop.SetPointer(WindowId::Form1, Pointer::Hourglass);
  s.desktop.SetPointer(WindowId::Form1, Pointer::Default);
  QVERIFY(!QGuiApplication::overrideCursor());
  s.desktop.SetPointer(WindowId::Form1, Pointer::Default);
  QVERIFY(!QGuiApplication::overrideCursor());
}

void QtDesktopTest::EndProgramClosesEverythingAndNoHandlerRunsAfter() {
  Started s;
  s.desktop.LoadWindow(WindowId::Form2);
  s.desktop.ShowWindow(WindowId::Form2);
  // Ending the program may delete the windows; a QPointer turns null then, where a plain pointer
  // would dangle.
  QPointer<QWidget> form1 = s.form1(), form2 = s.desktop.Window(WindowId::Form2);
  auto* exit = s.control<QPushButton>(WindowId::Form1, "Command1");
  auto* close = s.control<QPushButton>(WindowId::Form2, "Command1");
  bool after = false;
  s.sink.actions["Form1.Command1"] = [&] {
    s.desktop.SetPointer(WindowId::Form1, Pointer::Hourglass);
    // Control does not come back to the handler from here, so after stays false. The hourglass set
    // just before must be gone as well once the program has ended.
    s.desktop.EndProgram();
    after = true;
  };
  exit->click();
  QVERIFY(!after);
  QVERIFY(s.desktop.Ended());
  QVERIFY(!s.desktop.Window(WindowId::Form1) && !s.desktop.Window(WindowId::Form2));
  // Either outcome is accepted, deleted or merely hidden, since a window may have to wait for its
  // deletion until its button's signal has returned.
  QVERIFY(!form1 || !form1->isVisible());
  QVERIFY(!form2 || !form2->isVisible());
  QVERIFY(!QGuiApplication::overrideCursor());
  // The button belongs to form2 and may be used only while that window exists. A click on it must
  // reach no handler any more.
  if (form2) close->click();
  QCOMPARE(s.sink.events, (QStringList{"Form1.Load", "Form2.Load", "Form1.Command1"}));
}

void QtDesktopTest::PagesTakeTheFocusOnCloseAndOutliveTheMainWindow() {
  Started s;
  // The program's own page handlers, through the desktop.
  s.sink.actions["Form2.Command2"] = [&] {
    s.desktop.LoadWindow(WindowId::Form3);
    s.desktop.ShowWindow(WindowId::Form3);
    s.desktop.UnloadWindow(WindowId::Form2);
  };
  s.sink.actions["Form3.Command2"] = [&] {
    s.desktop.LoadWindow(WindowId::Form2);
    s.desktop.ShowWindow(WindowId::Form2);
    s.desktop.UnloadWindow(WindowId::Form3);
  };
  s.sink.actions["Form2.Command1"] = [&] { s.desktop.UnloadWindow(WindowId::Form2); };
  s.desktop.LoadWindow(WindowId::Form2);
  s.desktop.ShowWindow(WindowId::Form2);
  QVERIFY(QTest::qWaitForWindowActive(s.desktop.Window(WindowId::Form2)));
  QCOMPARE(FocusName(), QStringLiteral("Command1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(FocusName(), QStringLiteral("Command2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(FocusName(), QStringLiteral("Command1"));

  // Loading a loaded page does nothing; showing it again keeps its focus.
  QWidget* first = s.desktop.Window(WindowId::Form2);
  s.desktop.LoadWindow(WindowId::Form2);
  QCOMPARE(s.desktop.Window(WindowId::Form2), first);

  // The main window closes through its frame: the pages go on.
  QVERIFY(s.form1()->close());
  QVERIFY(!s.desktop.Window(WindowId::Form1));
  s.control<QPushButton>(WindowId::Form2, "Command2")->click();  // Next
  QVERIFY(!s.desktop.Window(WindowId::Form2));
  QWidget* form3 = s.desktop.Window(WindowId::Form3);
  QVERIFY(form3 && form3->isVisible());
  QVERIFY(QTest::qWaitForWindowActive(form3));
  QCOMPARE(FocusName(), QStringLiteral("Command1"));
  s.control<QPushButton>(WindowId::Form3, "Command2")->click();  // Back: a new first page
  // The page was unloaded before, so it is built anew: its Load event appears a second time and
  // the focus is back on its first button.
  QWidget* second = s.desktop.Window(WindowId::Form2);
  QVERIFY(second && second->isVisible());
  QVERIFY(QTest::qWaitForWindowActive(second));
  QCOMPARE(FocusName(), QStringLiteral("Command1"));
  s.control<QPushButton>(WindowId::Form2, "Command1")->click();  // Close
  QVERIFY(!s.desktop.Window(WindowId::Form2) && !s.desktop.Window(WindowId::Form3));
  QTest::qWait(1);
  // Closing the main window leaves no event of its own between Form2.Load and Form2.Command2.
  QCOMPARE(s.sink.events, (QStringList{"Form1.Load", "Form2.Load", "Form2.Command2", "Form3.Load",
                                       "Form3.Command2", "Form2.Load", "Form2.Command1"}));
}

void QtDesktopTest::NoWindowClosesThroughItsFrameWhileAHandlerRuns() {
  Started s;
  // Starts as true, so the test fails if the handler never runs. close() returns false when the
  // window refuses.
  bool closed = true;
  s.sink.actions["Form1.Command2"] = [&] { closed = s.form1()->close(); };
  s.control<QPushButton>(WindowId::Form1, "Command2")->click();
  QVERIFY(!closed);
  QVERIFY(s.form1() && s.form1()->isVisible());
}

void QtDesktopTest::AFailingHandlerIsReportedAndLeavesTheWindowUsable() {
  Started s;
  auto* option1 = s.control<QRadioButton>(WindowId::Form1, "Option1");
  // Throws with the hourglass up and the option selected, the two states a handler normally puts
  // back itself. The desktop has to restore both.
  s.sink.actions["Form1.Option1"] = [&] {
    s.desktop.SetPointer(WindowId::Form1, Pointer::Hourglass);
    throw std::length_error("the text is too long");
  };
  // The program's notice, shown while the failed handler still counts as
  // running: no window closes through its frame meanwhile.
  bool closed = true;
  s.sink.actions["Failed"] = [&] {
    closed = s.form1()->close();
    s.desktop.ShowMessage(ToUString(s.sink.lastFailure), Buttons::Ok, u"VelmiraMax");
  };
  QString text;
  // Set up before the click, because the click, the failed handler and the notice all run inside
  // the one mouseClick call, which returns only after the notice is answered.
  WhenMessageShows([&](QMessageBox* box) {
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QTest::mouseClick(option1, Qt::LeftButton);
  QCOMPARE(text, QStringLiteral("the text is too long"));
  QVERIFY(!closed);
  QVERIFY(!QGuiApplication::overrideCursor());
  // The handler never reached a DeselectOption, so the deselection comes from the desktop.
  QVERIFY(!option1->isChecked());
  QVERIFY(!s.desktop.Ended());
  // The program goes on: the next click runs its handler.
  s.control<QPushButton>(WindowId::Form1, "Command3")->click();
  QCOMPARE(s.sink.events, (QStringList{"Form1.Load", "Form1.Option1", "Failed", "Form1.Command3"}));
}

// QTEST_MAIN, except that a run with QT_FONT_DPI set (tests/x11/font_sizes.sh)
// keeps the font DPI it asks for: QTEST_MAIN puts every font at 96 DPI.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // True unless the variable is set. At 96 DPI the sizes that other tests compare at DesignDpi
  // hold whatever the display's own setting.
  application.setAttribute(Qt::AA_Use96Dpi, !qEnvironmentVariableIsSet("QT_FONT_DPI"));
  QtDesktopTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "qt_desktop_test.moc"
