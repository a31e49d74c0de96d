// How long the main window's commands take with large texts, against the
// targets and against a plain QPlainTextEdit measured in the same run.
// Run by hand: QT_QPA_PLATFORM=offscreen build/gui_bench  (or under X).
// With --table SIZE,SIZE,..., it prints instead the rows that the Win32
// desktop's benchmark prints (bench/win32), for scripts/bench-windows.sh:
// encode, decode, undo (Ctrl+Z after the decode, until the code text is
// back on screen) and typing, in seconds, for messages of those sizes.
//
// Encode: from the click on "Encrypt / Encode" to the notice on screen, with
// the message in the main box; decode: the same for "Decode / Decrypt" with
// the code text that the encode left there; typing: one character typed into
// the main box while it shows the code text, until it is painted.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <utility>
#include <functional>
#include <string>

#include "bench/messages.h"
#include "ui/program.h"
#include "desktop/qt/qt_desktop.h"
#include "desktop/qt/qt_text.h"
#include "desktop/files/std_file_system.h"

using namespace vlmax;

namespace {

QString Message(qsizetype n, bool oneLine) {
  return ToQString(bench::Message(static_cast<std::size_t>(n), oneLine));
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

// The process's resident memory now and at its peak since ResetPeak, in
// bytes, from /proc/self/status.
long long StatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toLongLong() * 1024;
  }
  return -1;
}
void ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Seconds for the first key typed into box after a text was set into it,
// and per key for the keys after it, each painted.
std::pair<double, double> TimeFirstKey(QPlainTextEdit* box, int keys) {
  QElapsedTimer timer;
  timer.start();
  QTest::keyClick(box, 'a');
  QCoreApplication::processEvents();
  box->viewport()->repaint();
  const double first = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return {first, TimeTyping(box, keys)};
}

void Report(const char* what, double seconds, double target) {
  std::printf("%-58s %6.3f of the target (%.2g s)\n", what, seconds / target, target);
}

// The rows of --table, one size after the other.
int Table(QtDesktop& desktop, QWidget* form1, const QString& sizes) {
  auto* option1 = form1->findChild<QRadioButton*>("Option1");
  auto* option2 = form1->findChild<QRadioButton*>("Option2");
  auto* text1 = form1->findChild<QPlainTextEdit*>("Text1");
  std::printf("# Qt desktop: seconds per measurement and message size\n");
  for (const QString& item : sizes.split(u',')) {
    const qsizetype size = item.toLongLong();
    const UString message = bench::Message(static_cast<std::size_t>(size), false);
    desktop.SetBoxText(BoxId::Text2, bench::Key);
    desktop.SetBoxText(BoxId::Text1, message);
    QCoreApplication::processEvents();

    const double encode = TimeCommand(form1, option1);
    const UString code = desktop.ReadBoxText(BoxId::Text1);
    const double decode = TimeCommand(form1, option2);
    if (desktop.ReadBoxText(BoxId::Text1) != message) {
      std::printf("WRONG: the decode did not give the message back, %lld characters\n",
                  static_cast<long long>(size));
      return 1;
    }

    text1->setFocus();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(text1, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    text1->viewport()->repaint();
    const double undo = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (desktop.ReadBoxText(BoxId::Text1) != code) {
      std::printf("WRONG: Ctrl+Z did not bring the code text back, %lld characters\n",
                  static_cast<long long>(size));
      return 1;
    }

    desktop.SetBoxText(BoxId::Text1, code);
    QCoreApplication::processEvents();
    text1->setFocus();
    const double typing = TimeTyping(text1, 20);
    const auto n = static_cast<long long>(size);
    std::printf("encode %lld %.4f\ndecode %lld %.4f\nundo %lld %.4f\ntyping %lld %.5f\n", n, encode, n,
                decode, n, undo, n, typing);
    std::fflush(stdout);
  }
  return 0;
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
  const QStringList arguments = QCoreApplication::arguments();
  if (const qsizetype table = arguments.indexOf(QStringLiteral("--table")); table >= 0) {
    return Table(
        desktop, form1,
        table + 1 < arguments.size() ? arguments[table + 1] : QStringLiteral("10000,100000,1000000"));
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

    const long long before = StatusBytes("VmRSS:");
    ResetPeak();
    const double encode = TimeCommand(form1, option1);
    const long long peak = StatusBytes("VmHWM:");
    const UString code = desktop.ReadBoxText(BoxId::Text1);
    const double decode = TimeCommand(form1, option2);
    const bool same = desktop.ReadBoxText(BoxId::Text1) == ToUString(message);
    Report((std::string("encode, ") + s.name + " message, click to notice").c_str(), encode, s.target);
    if (before > 0 && peak > 0) {
      std::printf("%-58s %6.1f times the message (%lld MB; %.1f times with all before it)\n",
                  "  memory at its peak during the encode, above before",
                  static_cast<double>(peak - before) / static_cast<double>(s.size),
                  (peak - before) / 1'000'000, static_cast<double>(peak) / static_cast<double>(s.size));
    }
    Report((std::string("decode, its code text, click to notice") + (same ? "" : " (WRONG RESULT)")).c_str(),
           decode, s.target);
    if (!same) return 1;

    if (!s.oneLine) {
      // The first key after the code text was set: the box's text is the
      // program's until the user edits it, and that first edit costs what
      // it changes, as the next ones do.
      desktop.SetBoxText(BoxId::Text1, code);
      QCoreApplication::processEvents();
      text1->setFocus();
      const auto [first, next] = TimeFirstKey(text1, 20);
      Report((std::string("the first key typed into its code text (") + s.name + " message)").c_str(), first,
             0.05);
      Report("  and each key after it", next, 0.05);
    }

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
      std::printf("%-58s %6.1f times slower than the main box\n",
                  "a plain QPlainTextEdit: typing into the same text", plainTyping / std::max(atStart, 1e-9));
      Report("a plain QPlainTextEdit: setting and showing the code text", plainSet, 1.0);
    }
  }
  return 0;
}
