// How long the main window's commands take with large texts, each as a
// ratio to its anchor measured in the same run: the encode to a plain
// QPlainTextEdit set the code text broken into the same screen lines, the
// decode to one set the message, and the memory at the encode's peak above
// the idle program (each in a process of its own, --peak and --peak-bare) to
// the message's size, beside the plain widget's.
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
#include <QProcess>
#include <QTemporaryFile>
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

// Seconds to set text into a plain QPlainTextEdit of the given size, shown,
// until it is painted: what the widget costs by itself.
double BareSet(const QString& text, QSize size) {
  QPlainTextEdit plain;
  plain.resize(size);
  plain.show();
  QCoreApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  plain.setPlainText(text);
  QCoreApplication::processEvents();
  plain.viewport()->repaint();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The memory measurements run in a process of their own each, so that what
// one leaves to the allocator does not hide the next one's peak: the child
// prints its resident memory when idle (the message or the text already
// held) and at its peak after, in bytes.
void PrintPeak(long long idle, long long peak) { std::printf("idle %lld peak %lld\n", idle, peak); }

// The child: the program encodes a message of size characters.
int PeakOfEncode(QWidget* form1, qsizetype size, QtDesktop& desktop) {
  desktop.SetBoxText(BoxId::Text2, bench::Key);
  desktop.SetBoxText(BoxId::Text1, bench::Message(static_cast<std::size_t>(size), false));
  QCoreApplication::processEvents();
  const long long idle = StatusBytes("VmRSS:");
  ResetPeak();
  TimeCommand(form1, form1->findChild<QRadioButton*>("Option1"));
  PrintPeak(idle, StatusBytes("VmHWM:"));
  return 0;
}

// The child: a plain QPlainTextEdit of the given size is set the text in
// file (UTF-16).
int PeakOfBare(const QString& file, QSize size) {
  QString text;
  {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = in.readAll();
    text = QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
  }
  QPlainTextEdit plain;
  plain.resize(size);
  plain.show();
  QCoreApplication::processEvents();
  const long long idle = StatusBytes("VmRSS:");
  ResetPeak();
  plain.setPlainText(text);
  QCoreApplication::processEvents();
  plain.viewport()->repaint();
  PrintPeak(idle, StatusBytes("VmHWM:"));
  return 0;
}

// Runs this program again with arguments; the memory at its peak above idle,
// in bytes, or -1.
long long ChildPeak(const QStringList& arguments) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), arguments);
  if (!child.waitForFinished(600'000) || child.exitCode() != 0) return -1;
  const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
  if (words.size() != 4 || words[0] != "idle" || words[2] != "peak") return -1;
  return words[3].toLongLong() - words[1].toLongLong();
}

// Each goal as the ratio of the main window's time to its anchor, measured
// beside it in the same run.
int Goals(QtDesktop& desktop, QWidget* form1) {
  auto* option1 = form1->findChild<QRadioButton*>("Option1");
  auto* option2 = form1->findChild<QRadioButton*>("Option2");
  auto* text1 = form1->findChild<QPlainTextEdit*>("Text1");
  auto ratio = [](const char* what, double seconds, double anchor, double goal) {
    std::printf("%-52s %5.2f (goal %.1f; %.3f s against %.3f s)\n", what, seconds / anchor, goal, seconds,
                anchor);
  };

  std::printf("Velmira Max main window, each against its anchor in the same run\n");
  const struct {
    const char* name;
    qsizetype size;
    bool oneLine;
  } sizes[] = {{"1 MB", 1'000'000, false}, {"1 MB one-line", 1'000'000, true}, {"10 MB", 10'000'000, false}};
  for (const auto& s : sizes) {
    const QString message = Message(s.size, s.oneLine);
    desktop.SetBoxText(BoxId::Text2, bench::Key);
    desktop.SetBoxText(BoxId::Text1, ToUString(message));
    QCoreApplication::processEvents();

    const double encode = TimeCommand(form1, option1);
    const UString code = desktop.ReadBoxText(BoxId::Text1);
    // The code text as the main box breaks it into screen lines, each line
    // a paragraph of the plain widget (the box has several of them in a
    // block, apart by line separators).
    const QString broken = text1->document()->toPlainText().replace(QChar::LineSeparator, u'\n');
    const double bareEncode = BareSet(broken, text1->size());
    const double decode = TimeCommand(form1, option2);
    if (desktop.ReadBoxText(BoxId::Text1) != ToUString(message)) {
      std::printf("WRONG: the decode did not give the %s message back\n", s.name);
      return 1;
    }
    const double bareDecode = BareSet(message, text1->size());
    std::printf("%s message, %zu characters of code text:\n", s.name, code.size());
    ratio("  encode, click to notice / bare widget, same lines", encode, bareEncode, 1.3);
    ratio("  decode, click to notice / setPlainText of message", decode, bareDecode, 2.0);

    if (!s.oneLine) {
      // The first key after the code text was set costs what it changes,
      // as the next ones do.
      desktop.SetBoxText(BoxId::Text1, code);
      QCoreApplication::processEvents();
      text1->setFocus();
      const auto [first, next] = TimeFirstKey(text1, 20);
      std::printf("  the first key typed into its code text %19.2f ms (goal 2 ms; each after it %.2f ms)\n",
                  first * 1e3, next * 1e3);
    }
    if (s.size == 1'000'000 && !s.oneLine) {
      // Typing at the start of the code text (where the caret is after it is
      // set) and at its end.
      desktop.SetBoxText(BoxId::Text1, code);
      QCoreApplication::processEvents();
      text1->setFocus();
      const double atStart = TimeTyping(text1, 40);
      QTest::keyClick(text1, Qt::Key_End, Qt::ControlModifier);
      const double atEnd = TimeTyping(text1, 40);
      std::printf("  typing into its code text, per key: at the start %.2f ms, at the end %.2f ms\n",
                  atStart * 1e3, atEnd * 1e3);
    }
    if (s.size == 10'000'000) {
      QTemporaryFile file;
      if (!file.open()) return 1;
      file.write(reinterpret_cast<const char*>(broken.utf16()), broken.size() * 2);
      file.close();
      const QSize size = text1->size();
      const QString width = QString::number(size.width()), height = QString::number(size.height());
      const long long ours = ChildPeak({QStringLiteral("--peak"), QString::number(s.size)});
      const long long bare = ChildPeak({QStringLiteral("--peak-bare"), file.fileName(), width, height});
      if (ours < 0 || bare < 0) {
        std::printf("WRONG: a memory measurement did not finish\n");
        return 1;
      }
      const auto times = [&](long long bytes) {
        return static_cast<double>(bytes) / static_cast<double>(s.size);
      };
      std::printf(
          "  memory at its peak above idle, encode / message %8.1f (goal 10; %lld MB; bare widget, "
          "same lines: %.1f, %lld MB)\n",
          times(ours), ours / 1'000'000, times(bare), bare / 1'000'000);
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (const qsizetype bare = arguments.indexOf(QStringLiteral("--peak-bare"));
      bare >= 0 && bare + 3 < arguments.size()) {
    return PeakOfBare(arguments[bare + 1], QSize(arguments[bare + 2].toInt(), arguments[bare + 3].toInt()));
  }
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
  if (const qsizetype table = arguments.indexOf(QStringLiteral("--table")); table >= 0) {
    return Table(
        desktop, form1,
        table + 1 < arguments.size() ? arguments[table + 1] : QStringLiteral("10000,100000,1000000"));
  }
  if (const qsizetype peak = arguments.indexOf(QStringLiteral("--peak"));
      peak >= 0 && peak + 1 < arguments.size()) {
    return PeakOfEncode(form1, arguments[peak + 1].toLongLong(), desktop);
  }
  return Goals(desktop, form1);
}
