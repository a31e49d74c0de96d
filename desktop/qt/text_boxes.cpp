#include "desktop/qt/text_boxes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/core/screen_lines.h"
#include "desktop/qt/qt_text.h"

namespace vlmax {
namespace {

// The longest text that the box holds as soon as it is set, in characters.
constexpr std::size_t HeldAtOnce = 4'000'000;

// The block format property that marks a block whose break before it is soft.
constexpr int SoftBreakProperty = QTextFormat::UserProperty + 1;

// The characters at which the text document starts a new block; CR LF counts
// as one.
bool IsBlockBreak(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// True when Insert puts the character in as a line break: a block break or
// a line separator.
bool IsLineBreak(QChar c) {
  const char16_t u = c.unicode();
  if (u > u'\r' && u < 0x2028) return false;  // most characters, at once
  return IsBlockBreak(c) || u == 0x2028;
}

bool IsSoft(const QTextBlock& block) { return block.blockFormat().boolProperty(SoftBreakProperty); }

// True when the character at position is a soft break: a line separator, or
// the break before a block marked soft.
bool SoftBreakAt(const QTextDocument* doc, int position) {
  const QTextBlock block = doc->findBlock(position);
  if (!block.isValid()) return false;
  if (position == block.position() + block.length() - 1)
    return block.next().isValid() && IsSoft(block.next());
  return doc->characterAt(position) == QChar::LineSeparator;
}

// True when the character at position is one of the text's own, not a break.
bool TextAt(const QTextDocument* doc, int position) {
  const QTextBlock block = doc->findBlock(position);
  return block.isValid() && position < block.position() + block.length() - 1 &&
         doc->characterAt(position) != QChar::LineSeparator;
}

QTextBlockFormat SoftFormat() {
  QTextBlockFormat format;
  format.setProperty(SoftBreakProperty, true);
  return format;
}

// True when BoxText gives text back as it is: every line break in it is
// CR LF, and nothing in it is shown as a line break.
bool ShowsAsItIs(QStringView text) {
  const qsizetype n = text.size();
  const QChar* c = text.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = c[i].unicode();
    if (u > u'\r' && u < 0x2028) continue;
    if (u == u'\r') {
      if (i + 1 == n || c[i + 1] != u'\n') return false;
      ++i;
    } else if (u == u'\n' || u == 0x2028 || IsBlockBreak(c[i])) {
      return false;
    }
  }
  return true;
}

bool IsMark(QChar c) {
  switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return c.unicode() == 0x200D;  // zero width joiner
  }
}

// What the box shows as a line break besides CR and LF: the block breaks,
// and the line separator, which goes in as one (Insert).
constexpr ShownCharacter ShownAsBreaks[] = {
    {u'\u2028', u"\r\n"}, {u'\u2029', u"\r\n"}, {u'\uFDD0', u"\r\n"}, {u'\uFDD1', u"\r\n"}};

}  // namespace

std::span<const ShownCharacter> CharactersShownAsBreaks() { return ShownAsBreaks; }

// --- MultiLineBox -----------------------------------------------------------

MultiLineBox::MultiLineBox(bool verticalScrollBar, QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Tab moves the focus, as it does from every other control.
  setTabChangesFocus(true);
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
    told_ = true;
    ContentsChanged(position, removed, added);
  });
  // Some changes are not told by position (clear() and setPlainText() keep
  // the document quiet): then the whole text has changed.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!told_) ContentsChanged(0, length_, document()->characterCount());
    told_ = false;
  });
}

int MultiLineBox::ShownAt(int position) const {
  const auto after = std::lower_bound(marks_.begin(), marks_.end(), position,
                                      [](const Mark& mark, int at) { return mark.position < at; });
  return position + (after == marks_.begin() ? 0 : std::prev(after)->shownAhead);
}

void MultiLineBox::ContentsChanged(int position, int removed, int added) {
  if (!setting_) {
    asSet_ = false;
    if (!held_.isNull()) {
      // Letting go of a long text takes a few milliseconds: not while the
      // key that ended it waits to be shown.
      heldAside_ = std::exchange(held_, QString());
      QTimer::singleShot(std::chrono::seconds(1), this, [this] { heldAside_ = QString(); });
    }
  }
  // The document may count its last block break in: when the whole text is
  // replaced, it tells one character more each way.
  const int newLength = document()->characterCount() - 1;
  const int oldLength = length_;
  length_ = newLength;
  removed = std::clamp(removed, 0, std::max(oldLength - position, 0));
  added = std::clamp(added, 0, std::max(newLength - position, 0));
  if (position < 0 || position > oldLength || newLength - oldLength != added - removed) {
    // A change told otherwise than it was (clearing tells one character
    // added): the whole text is taken as changed.
    position = 0;
    removed = oldLength;
    added = newLength;
  }
  const int shownAt = ShownAt(position);
  const int shownRemoved = ShownAt(position + removed) - shownAt;

  if (prepared_ && position == 0 && removed == oldLength && added == newLength) {
    // The whole text, as SetBoxText put it in: Insert noted its marks on
    // the way, and the blocks need not be read again.
    marks_ = std::move(*prepared_);
  } else {
    FindMarks(position, removed, added);
  }
  prepared_.reset();
  CountLines(position, position + added);

  if (TellsEdits()) {
    Edited(shownAt, shownRemoved, [&] {
      QString text;
      Pieces(position, position + added, u"\r\n", [&](QStringView piece) { text += piece; });
      return text;
    });
  } else {
    Changed();
  }
}

void MultiLineBox::FindMarks(int position, int removed, int added) {
  // The break before the change is looked at again too: its kind is the
  // next block's.
  const int from = std::max(position - 1, 0);
  const auto first = std::lower_bound(marks_.begin(), marks_.end(), from,
                                      [](const Mark& mark, int at) { return mark.position < at; });
  auto last = first;
  while (last != marks_.end() && last->position < position + removed) ++last;
  const int aheadBefore = first == marks_.begin() ? 0 : std::prev(first)->shownAhead;
  const int aheadAfterOld = last == marks_.begin() ? 0 : std::prev(last)->shownAhead;

  std::vector<Mark> found;
  int ahead = aheadBefore;
  const QTextDocument* doc = document();
  QTextBlock block = doc->findBlock(from);
  for (int start = block.position(); block.isValid() && start <= position + added;
       start += block.length(), block = block.next()) {
    const QString text = block.text();
    for (qsizetype at = text.indexOf(QChar::LineSeparator); at >= 0;
         at = text.indexOf(QChar::LineSeparator, at + 1)) {
      const int where = start + static_cast<int>(at);
      if (where >= from && where < position + added) found.push_back({where, --ahead});
    }
    const int separator = start + block.length() - 1;
    if (!block.next().isValid() || separator < from || separator >= position + added) continue;
    ahead += IsSoft(block.next()) ? -1 : 1;
    found.push_back({separator, ahead});
  }
  const int shift = added - removed;
  const int aheadShift = ahead - aheadAfterOld;
  for (auto mark = last; mark != marks_.end(); ++mark) {
    mark->position += shift;
    mark->shownAhead += aheadShift;
  }
  const auto where = marks_.erase(first, last);
  marks_.insert(where, found.begin(), found.end());
}

void MultiLineBox::CountLines(int from, int to) {
  // A block that is not laid out counts as one line until it is painted;
  // one of several screen lines would make the scroll bar jump as the view
  // reaches it. A change within one block has the block laid out at once.
  QTextDocument* doc = document();
  const QTextBlock first = doc->findBlock(from);
  if (first == doc->findBlock(to)) return;
  // A new block of one line is left to the layout, which counts every new
  // block one line.
  bool changed = false;
  auto mark = marks_.begin();
  int start = first.position();
  for (QTextBlock block = first; block.isValid() && start <= to;
       start += block.length(), block = block.next()) {
    const int end = start + block.length() - 1;
    mark = std::lower_bound(mark, marks_.end(), start, [](const Mark& m, int at) { return m.position < at; });
    int lines = 1;
    for (; mark != marks_.end() && mark->position < end; ++mark) ++lines;
    const int counted = block.lineCount();
    if (counted != lines && !(counted == 0 && lines == 1)) {
      block.setLineCount(lines);
      changed = true;
    }
  }
  if (changed) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
  }
}

QString MultiLineBox::BoxText() const {
  if (!held_.isNull()) return held_;
  QString text;
  text.reserve(ShownLength());
  Pieces(0, document()->characterCount() - 1, u"\r\n", [&](QStringView piece) { text += piece; });
  return text;
}

UString MultiLineBox::BoxUString() const {
  if (!held_.isNull()) return ToUString(held_);
  // Made here rather than copied from a QString: a long text is not held
  // twice on its way to the desktop core.
  UString text;
  text.reserve(static_cast<std::size_t>(ShownLength()));
  Pieces(0, document()->characterCount() - 1, u"\r\n", [&](QStringView piece) {
    text.append(reinterpret_cast<const char16_t*>(piece.utf16()), static_cast<std::size_t>(piece.size()));
  });
  return text;
}

int MultiLineBox::ShownLength() const { return ShownAt(length_); }

bool MultiLineBox::ShowsAsSet(QStringView text) const {
  if (!asSet_ || text.size() != ShownLength()) return false;
  if (!held_.isNull()) return QStringView(held_) == text;
  bool same = true;
  qsizetype at = 0;
  Pieces(0, document()->characterCount() - 1, u"\r\n", [&](QStringView piece) {
    same = same && text.mid(at, piece.size()) == piece;
    at += piece.size();
  });
  return same;
}

QString MultiLineBox::Hold() {
  if (!asSet_) return QString();
  if (held_.isNull()) held_ = Shown(document()->toRawText());
  return held_;
}

QString MultiLineBox::Shown(QString text) const {
  // The soft breaks go, front to back, and each hard break leaves a place
  // that becomes a CR LF, back to front: every character moves once or
  // twice, in the one string.
  QChar* c = text.data();
  const qsizetype n = text.size();
  std::vector<qsizetype> hard;  // the places, after the first pass
  qsizetype kept = 0;
  qsizetype read = 0;
  int ahead = 0;
  for (const Mark& mark : marks_) {
    const qsizetype at = mark.position;
    if (at >= n) break;
    std::memmove(c + kept, c + read, static_cast<std::size_t>(at - read) * sizeof(QChar));
    kept += at - read;
    if (mark.shownAhead > ahead) hard.push_back(kept++);
    ahead = mark.shownAhead;
    read = at + 1;
  }
  std::memmove(c + kept, c + read, static_cast<std::size_t>(n - read) * sizeof(QChar));
  kept += n - read;
  const qsizetype length = kept + static_cast<qsizetype>(hard.size());
  if (length > n) {
    text.resize(length);
    c = text.data();
  }
  qsizetype end = kept;
  qsizetype to = length;
  for (auto place = hard.rbegin(); place != hard.rend(); ++place) {
    const qsizetype after = end - *place - 1;
    to -= after;
    std::memmove(c + to, c + *place + 1, static_cast<std::size_t>(after) * sizeof(QChar));
    c[--to] = u'\n';
    c[--to] = u'\r';
    end = *place;
  }
  text.resize(length);
  return text;
}

void MultiLineBox::BeforeChange(std::function<void()> before) {
  if (beforeChange_) std::exchange(beforeChange_, nullptr)();
  beforeChange_ = std::move(before);
}

void MultiLineBox::AboutToChange() {
  if (beforeChange_) std::exchange(beforeChange_, nullptr)();
}

MultiLineBox::~MultiLineBox() { AboutToChange(); }

bool MultiLineBox::event(QEvent* event) {
  // A line separator typed through an input method is a break of the text,
  // put in as a paste is: in the document the separators are soft breaks.
  if (event->type() == QEvent::InputMethod && !isReadOnly()) {
    const auto* typed = static_cast<const QInputMethodEvent*>(event);
    if (typed->commitString().contains(QChar::LineSeparator)) {
      AboutToChange();
      QTextCursor cursor = textCursor();
      cursor.beginEditBlock();
      if (typed->replacementLength() > 0) {
        const int from = cursor.position() + typed->replacementStart();
        cursor.setPosition(from);
        cursor.setPosition(from + typed->replacementLength(), QTextCursor::KeepAnchor);
      }
      TypeIn(cursor, typed->commitString());
      cursor.endEditBlock();
      QInputMethodEvent preedit(typed->preeditString(), typed->attributes());
      return QPlainTextEdit::event(&preedit);
    }
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
      AboutToChange();
      break;
    default:
      break;
  }
  return QPlainTextEdit::event(event);
}

void MultiLineBox::SetBoxText(QStringView text) {
  AboutToChange();
  held_ = QString();
  asSet_ = ShowsAsItIs(text);
  QTextCursor cursor(document());
  setting_ = true;
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  prepared_.emplace();
  Insert(cursor, text, &*prepared_);
  cursor.endEditBlock();
  prepared_.reset();
  setting_ = false;
  if (asSet_) {
    // A long text the box holds once the handler that set it is done, and
    // with it the caller's own copy: not both at once beside the document.
    // A shorter one it holds at once, so that the clipboard shares it without
    // reading the document through to compare.
    if (static_cast<std::size_t>(text.size()) <= HeldAtOnce) {
      Hold();
    } else {
      QTimer::singleShot(0, this, [this] { Hold(); });
    }
  }

  // The caret and the view go to the start of the new text.
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
}

int MultiLineBox::SoftBreakCount() const {
  int count = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin() && IsSoft(block)) ++count;
    count += static_cast<int>(block.text().count(QChar::LineSeparator));
  }
  return count;
}

qreal MultiLineBox::LineWidth() {
  // The viewport gets its size when the box first sees its own size; a box
  // that has never been shown has not yet.
  ensurePolished();
  if (testAttribute(Qt::WA_PendingResizeEvent)) {
    QResizeEvent event(size(), QSize());
    QCoreApplication::sendEvent(this, &event);
    setAttribute(Qt::WA_PendingResizeEvent, false);
  }
  const QFontMetricsF metrics(document()->defaultFont());
  // Some room to spare, so that the widget never has to wrap a screen line
  // that was measured a little short.
  return viewport()->width() - 2 * document()->documentMargin() - 1.5 * metrics.averageCharWidth();
}

void MultiLineBox::Insert(QTextCursor& cursor, QStringView text, std::vector<Mark>* marks) {
  // Widths of single characters, measured once each.
  const QFontMetricsF metrics(document()->defaultFont());
  const qreal tabWidth = std::max<qreal>(tabStopDistance(), metrics.averageCharWidth());
  std::array<qreal, 256> latin{};
  latin.fill(-1);
  std::unordered_map<char16_t, qreal> others;
  std::optional<qreal> width;

  // The text goes into the document in as few steps as its breaks allow: a
  // block break inserted as text starts a block of the same format as the
  // one the cursor is in, so each run of block breaks of one kind is a
  // single insertText, and only a change of kind is a block of its own. The
  // document builds the blocks itself then, as it does for setPlainText.
  // The screen lines of a long line share a block up to LongLine characters,
  // so that the document has one block for many of them.
  // A long text goes in parts: the document copies each into a buffer of
  // its own, and a part need not be held beside it whole.
  constexpr qsizetype PartSize = 1 << 16;
  constexpr auto BlockSize = static_cast<qsizetype>(LongLine);
  QString run;
  run.reserve(std::min<qsizetype>(text.size() + text.size() / 64 + 16, 2 * PartSize));
  enum class Kind { Unknown, Hard, Soft };
  Kind kind = Kind::Unknown;  // of the block the cursor is in, as far as it matters here
  qsizetype blockLength = cursor.positionInBlock();  // of the block the text goes into so far
  // The marks of what goes in, when asked for, and how far BoxText is
  // ahead of the document after the last one.
  int ahead = marks && !marks->empty() ? marks->back().shownAhead : 0;
  auto mark = [&](int shownAhead) {
    if (!marks) return;
    ahead += shownAhead;
    marks->push_back({static_cast<int>(cursor.position() + run.size()), ahead});
  };
  auto add = [&](QStringView part) {
    run += part;
    blockLength += part.size();
  };
  auto flush = [&] {
    if (run.isEmpty()) return;
    cursor.insertText(run);
    run.resize(0);
  };
  auto breakBefore = [&](Kind next) {
    mark(next == Kind::Soft ? -1 : 1);
    blockLength = 0;
    if (kind == next) {
      run += QChar::ParagraphSeparator;
      return;
    }
    flush();
    if (next == Kind::Hard) {
      cursor.insertBlock(QTextBlockFormat());
    } else {
      cursor.insertBlock(SoftFormat());
    }
    kind = next;
  };
  // A soft break inside the block; the screen line that follows it is
  // length characters long.
  auto softBreak = [&](qsizetype length) {
    if (blockLength + 1 + length > BlockSize) {
      breakBefore(Kind::Soft);
      return;
    }
    mark(-1);
    run += QChar::LineSeparator;
    ++blockLength;
  };

  auto insertLine = [&](QStringView line) {
    if (static_cast<std::size_t>(line.size()) <= LongLine) {
      add(line);
      return;
    }
    if (!width) width = std::max<qreal>(LineWidth(), 8 * metrics.averageCharWidth());
    auto advance = [&](qsizetype i, qsizetype units) -> qreal {
      const QChar c = line[i];
      if (units > 1) return metrics.horizontalAdvance(line.mid(i, units).toString());
      if (c == u'\t') return tabWidth;
      const char16_t u = c.unicode();
      if (u < latin.size()) {
        qreal& w = latin[u];
        if (w < 0) w = metrics.horizontalAdvance(c);
        return w;
      }
      auto [it, inserted] = others.try_emplace(u, 0.0);
      if (inserted) it->second = metrics.horizontalAdvance(c);
      return it->second;
    };
    LineMeasure measure;
    measure.advance = [&](std::size_t at, std::size_t units) {
      return advance(static_cast<qsizetype>(at), static_cast<qsizetype>(units));
    };
    measure.joinsPrevious = [&](std::size_t at) { return IsMark(line[static_cast<qsizetype>(at)]); };
    const std::u16string_view units(reinterpret_cast<const char16_t*>(line.utf16()),
                                    static_cast<std::size_t>(line.size()));
    const std::vector<std::size_t> starts = ScreenLineStarts(units, *width, measure);
    qsizetype from = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const auto start = static_cast<qsizetype>(starts[i]);
      const auto next = i + 1 < starts.size() ? static_cast<qsizetype>(starts[i + 1]) : line.size();
      add(line.mid(from, start - from));
      softBreak(next - start);
      if (run.size() >= PartSize) flush();
      from = start;
    }
    add(line.mid(from));
  };

  // A line separator of the text is a hard break here like the others: in
  // the document, line separators are soft breaks.
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!IsLineBreak(c)) continue;
    insertLine(text.mid(lineStart, i - lineStart));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    breakBefore(Kind::Hard);
    if (run.size() >= PartSize) flush();
    lineStart = i + 1;
  }
  insertLine(text.mid(lineStart));
  flush();
}

void MultiLineBox::Pieces(int from, int to, QStringView lineBreak,
                          const std::function<void(QStringView)>& piece) const {
  // Whether a block break is hard, its mark tells.
  auto mark = std::lower_bound(marks_.begin(), marks_.end(), from - 1,
                               [](const Mark& m, int at) { return m.position < at; });
  const QTextDocument* doc = document();
  QTextBlock block = doc->findBlock(from);
  for (int start = block.position(); block.isValid() && start <= to;
       start += block.length(), block = block.next()) {
    if (start > from) {
      while (mark != marks_.end() && mark->position < start - 1) ++mark;
      const int before = mark == marks_.begin() ? 0 : std::prev(mark)->shownAhead;
      if (mark != marks_.end() && mark->position == start - 1 && mark->shownAhead > before) piece(lineBreak);
    }
    const QString text = block.text();
    const int first = std::max(from - start, 0);
    const int last = std::min(to - start, static_cast<int>(text.size()));
    if (last <= first) continue;
    QStringView part = QStringView(text).mid(first, last - first);
    // The line separators in a block are soft breaks.
    for (qsizetype at = part.indexOf(QChar::LineSeparator); at >= 0;
         at = part.indexOf(QChar::LineSeparator)) {
      if (at > 0) piece(part.left(at));
      part = part.mid(at + 1);
    }
    if (!part.isEmpty()) piece(part);
  }
}

void MultiLineBox::TypeIn(QTextCursor& cursor, QStringView text) {
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  Insert(cursor, text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void MultiLineBox::keyPressEvent(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const QTextDocument* doc = document();
  const int position = cursor.position();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;

  // A line separator typed (a compose sequence, a character map) is a
  // break of the text, put in as a paste is.
  if (event->text().contains(QChar::LineSeparator) && !isReadOnly()) {
    TypeIn(cursor, event->text());
    event->accept();
    return;
  }

  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
    // A new line of the text, with Shift, Ctrl or neither: a hard break,
    // whatever the block it splits (the widget would copy a soft mark, and
    // put in a line separator for Shift+Enter).
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertBlock(QTextBlockFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return;
  }
  if (modifiers == Qt::NoModifier && !cursor.hasSelection() && !isReadOnly()) {
    // Backspace and Delete work on the characters on either side of a soft
    // break, which itself is no character of the text.
    if (event->key() == Qt::Key_Backspace && position > 0 && SoftBreakAt(doc, position - 1) && position > 1 &&
        TextAt(doc, position - 2)) {
      cursor.setPosition(position - 1);
      cursor.deletePreviousChar();
      setTextCursor(cursor);
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Delete && SoftBreakAt(doc, position) && TextAt(doc, position + 1)) {
      cursor.setPosition(position + 1);
      cursor.deleteChar();
      cursor.setPosition(position);
      setTextCursor(cursor);
      event->accept();
      return;
    }
  }

  QPlainTextEdit::keyPressEvent(event);

  // The place before a soft break is the same as the one after it: the
  // caret does not stop there twice.
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    QTextCursor moved = textCursor();
    if (moved.position() != position && SoftBreakAt(doc, moved.position())) {
      const auto mode = (modifiers & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
      moved.movePosition(
          event->key() == Qt::Key_Left ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter, mode);
      setTextCursor(moved);
    }
  }
}

void MultiLineBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  doubleClicked_.start();
  doubleClickedAt_ = event->position();
}

void MultiLineBox::mousePressEvent(QMouseEvent* event) {
  // The widget takes a click soon after a double click near it for a triple
  // click, and selects the block: where the block holds several screen
  // lines, the one clicked is selected instead, with the break after it.
  const bool triple =
      event->button() == Qt::LeftButton && doubleClicked_.isValid() &&
      doubleClicked_.elapsed() < QApplication::doubleClickInterval() &&
      (event->position() - doubleClickedAt_).manhattanLength() < QApplication::startDragDistance();
  QPlainTextEdit::mousePressEvent(event);
  if (!triple) return;
  doubleClicked_.invalidate();
  QTextCursor cursor = cursorForPosition(event->position().toPoint());
  const QTextBlock block = cursor.block();
  const QString text = block.text();
  if (!text.contains(QChar::LineSeparator) || textCursor().selectionStart() != block.position()) return;
  const int at = cursor.position() - block.position();
  const qsizetype before = at > 0 ? text.lastIndexOf(QChar::LineSeparator, at - 1) : -1;
  qsizetype after = text.indexOf(QChar::LineSeparator, at);
  if (after < 0) after = text.size();
  cursor.setPosition(block.position() + static_cast<int>(before + 1));
  cursor.setPosition(
      std::min(block.position() + static_cast<int>(after + 1), document()->characterCount() - 1),
      QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

QMimeData* MultiLineBox::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* copied = new QMimeData;
  QString text;
  Pieces(cursor.selectionStart(), cursor.selectionEnd(), u"\n", [&](QStringView piece) { text += piece; });
  copied->setText(text);
  return copied;
}

void MultiLineBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source || !source->hasText()) return;
  QTextCursor cursor = textCursor();
  TypeIn(cursor, source->text());
}

// --- SingleLineBox ----------------------------------------------------------

SingleLineBox::SingleLineBox(QWidget* parent) : QLineEdit(parent) {
  // No limit of its own beyond the widget's.
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textChanged, this, [this] { Changed(); });
}

QString SingleLineBox::BoxText() const { return text(); }

void SingleLineBox::SetBoxText(QStringView text) {
  selectAll();
  insert(text.toString());
  setCursorPosition(0);
}

}  // namespace vlmax
