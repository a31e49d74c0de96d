// How long the main window's commands take with large texts, against the
// targets and against a plain QPlainTextEdit measured in the same run.
// Run by hand: QT_QPA_PLATFORM=offscreen build/gui_bench  (or under X).
//
// Encode: from the click on "Encrypt / Encode" to the notice on screen, with
// the message in the main box; decode: the same for "Decode / Decrypt" with
// the code text that the encode left there; typing: one character typed into
// the main box while it shows the code text, until it is painted.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <string>

#include "ui/program.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_text.h"
#include "desktop/files/std_file_system.h"

using namespace vlmax;

namespace {

// A message of exactly n characters: words of Windows-1252 letters, some of
// them accented, in paragraphs of 40 to 400 characters ended by CR LF, or
// all in one line.
QString Message(qsizetype n, bool oneLine) {
  static const char16_t letters[] = u"eeeeeeeetttttaaaaoooiiinnnsssrrhhlldcumfpgwybvkxjqzéüßàç";
  QString text;
  text.reserve(n);
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  qsizetype paragraph = 40 + next() % 360;
  while (text.size() < n) {
    if (paragraph <= 0 && !oneLine) {
      text += QStringLiteral("\r\n");
      paragraph = 40 + next() % 360;
      continue;
    }
    const qsizetype word = 1 + next() % 9;
    for (qsizetype i = 0; i < word; ++i) text += QChar(letters[next() % (std::size(letters) - 1)]);
    text += next() % 12 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    paragraph -= word + 1;
  }
  text.truncate(n);
  return text;
}

// Seconds from the click on an option button to its notice on screen.
double TimeCommand(QWidget* form1, QRadioButton* option) {
  QElapsedTimer timer;
  double seconds = -1;
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    // Whatever waits to be painted, the main window's new text included.
    QCoreApplication::processEvents();
    form1->repaint();
    box->repaint();
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    box->button(QMessageBox::Ok)->click();
  });
  poll->start();
  timer.start();
  option->click();
  return seconds;
}

// Seconds per character typed at the caret of box, painted each time.
double TimeTyping(QPlainTextEdit* box, int keys) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < keys; ++i) {
    QTest::keyClick(box, static_cast<char>('a' + i % 26));
    QCoreApplication::processEvents();
    box->viewport()->repaint();
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e9 / keys;
}

// The same for a plain QPlainTextEdit of the same size holding text as the
// widget holds it by itself.
double PlainTyping(const QString& text, QSize size, int keys, double* setSeconds) {
  QPlainTextEdit plain;
  plain.resize(size);
  plain.show();
  QElapsedTimer timer;
  timer.start();
  plain.setPlainText(text);
  QCoreApplication::processEvents();
  plain.viewport()->repaint();
  *setSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  plain.setFocus();
  return TimeTyping(&plain, keys);
}

void Report(const char* what, double seconds, double target) {
  std::printf("%-58s %6.3f of the target (%.2g s)\n", what, seconds / target, target);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QtDesktop desktop;
  StdFileSystem files;
  Program program(desktop, files);
  desktop.Connect(program);
  desktop.Start();
  QWidget* form1 = desktop.Window(WindowId::Form1);
  if (!QTest::qWaitForWindowExposed(form1)) {
    std::fprintf(stderr, "the main window was not shown\n");
    return 1;
  }
  auto* option1 = form1->findChild<QRadioButton*>("Option1");
  auto* option2 = form1->findChild<QRadioButton*>("Option2");
  auto* text1 = form1->findChild<QPlainTextEdit*>("Text1");

  std::printf("Velmira Max main window; ratios below 1 meet the target\n");
  const struct {
    const char* name;
    qsizetype size;
    bool oneLine;
    double target;
  } sizes[] = {{"1 MB", 1'000'000, false, 1.0},
               {"1 MB one-line", 1'000'000, true, 1.0},
               {"10 MB", 10'000'000, false, 5.0}};
  for (const auto& s : sizes) {
    const QString message = Message(s.size, s.oneLine);
    desktop.SetBoxText(BoxId::Text2, u"The quick brown fox jumps over the lazy dog.\r\n");
    desktop.SetBoxText(BoxId::Text1, ToUString(message));
    QCoreApplication::processEvents();

    const double encode = TimeCommand(form1, option1);
    const UString code = desktop.ReadBoxText(BoxId::Text1);
    const double decode = TimeCommand(form1, option2);
    const bool same = desktop.ReadBoxText(BoxId::Text1) == ToUString(message);
    Report((std::string("encode, ") + s.name + " message, click to notice").c_str(), encode, s.target);
    Report((std::string("decode, its code text, click to notice") + (same ? "" : " (WRONG RESULT)")).c_str(),
           decode, s.target);
    if (!same) return 1;

    if (s.size == 1'000'000 && !s.oneLine) {
      // Typing into the code text: at its start (where the caret is after it
      // is set) and at its end.
      desktop.SetBoxText(BoxId::Text1, code);
      QCoreApplication::processEvents();
      text1->setFocus();
      const int keys = 40;
      const double atStart = TimeTyping(text1, keys);
      QTest::keyClick(text1, Qt::Key_End, Qt::ControlModifier);
      const double atEnd = TimeTyping(text1, keys);
      Report("typing into its code text (2.4 M characters), at the start", atStart, 0.05);
      Report("typing into its code text, at the end", atEnd, 0.05);

      double plainSet = 0;
      const double plainTyping = PlainTyping(ToQString(code), text1->size(), 5, &plainSet);
      std::printf("%-58s %6.1f times slower than the main box\n", "a plain QPlainTextEdit: typing into the same text",
                  plainTyping / std::max(atStart, 1e-9));
      Report("a plain QPlainTextEdit: setting and showing the code text", plainSet, 1.0);
    }
  }
  return 0;
}
