// The text boxes of the main window, on Qt widgets.
//
// The widgets turn a lone CR or LF into a line break of their own; such a
// text the program set is kept by the desktop core (BoxTexts), which the
// boxes tell of every change. A text they show as it is, the multi-line box
// holds itself until it is edited (HeldText), and BoxTexts reads it from
// there. Setting a text is one step of the box's own undo, as if the user
// had pasted it.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <utility>
#include <span>
#include <vector>

#include "desktop/core/box_texts.h"
#include "desktop/qt/qt_text.h"

namespace vlmax {

// The characters other than CR and LF that the boxes show as a line break.
std::span<const ShownCharacter> CharactersShownAsBreaks();

// What the desktop needs of a text box.
class TextBoxAccess {
 public:
  virtual ~TextBoxAccess() = default;
  // The whole text as the box shows it, line breaks as CR LF.
  virtual QString BoxText() const = 0;
  // The same for the desktop core.
  virtual UString BoxUString() const { return ToUString(BoxText()); }
  // Replaces the whole text, as one step that the box's undo takes back.
  // Read in place: a long text is not copied on its way in.
  virtual void SetBoxText(QStringView text) = 0;
  // The text set last, while the box shows it as it is, unedited, and
  // holds it; null otherwise. The same string as the box's own copy,
  // shared, not copied.
  virtual QString HeldText() const { return QString(); }
  // changed runs whenever the text changes, through SetBoxText or the user.
  void WhenChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  // A box that tells what each change was: edited runs instead of changed,
  // with the change's place in the text as BoxText showed it before, the
  // number of characters that went, and what gives the text that came in
  // their place (made only when asked for: the program's own long texts are
  // not copied once more).
  using Edit = std::function<void(int at, int removed, const std::function<QString()>& added)>;
  void WhenEdited(Edit edited) { edited_ = std::move(edited); }

 protected:
  void Changed() const {
    if (changed_) changed_();
  }
  bool TellsEdits() const { return static_cast<bool>(edited_); }
  void Edited(int at, int removed, const std::function<QString()>& added) const {
    if (edited_) edited_(at, removed, added);
  }

 private:
  std::function<void()> changed_;
  Edit edited_;
};

// A multi-line box that wraps at its width.
//
// A text that it shows as it is (HeldText) it holds as soon as it is set, or
// when it is long (a code text of millions of characters) from the end of
// the handler that set it, so that the caller's copy has gone by then; until
// the box is edited, the clipboard may take that string from it when it is
// held (Hold), with nothing copied meanwhile.
//
// A line of many thousand characters (a code text is one such line) would
// make the widget lay out the whole line again at every keystroke. Such lines
// are broken where the box would wrap them anyway (ScreenLineStarts,
// desktop/core), and their screen lines go into blocks of up to LongLine
// characters: a line separator ends a screen line inside a block, and a
// block that starts in the middle of a line carries a mark in its block
// format. Those breaks are soft: they are not part of the text, and neither
// reading the box nor copying from it gives them; the document's undo keeps
// them like the rest of the text. A line separator of the text itself goes
// in as a hard break, which looks the same.
class MultiLineBox final : public QPlainTextEdit, public TextBoxAccess {
 public:
  MultiLineBox(bool verticalScrollBar, QWidget* parent);
  ~MultiLineBox() override;

  QString BoxText() const override;
  UString BoxUString() const override;
  void SetBoxText(QStringView text) override;
  QString HeldText() const override { return held_; }

  // True when the box shows text as it was set last, as it is and unedited.
  // Costs a pass over the document while the text is not yet held.
  bool ShowsAsSet(QStringView text) const;
  // The text set last, from now on held by the box, while ShowsAsSet;
  // null otherwise.
  QString Hold();
  // before runs once, before the box's text next changes (through
  // SetBoxText or the user's input) or the box goes; a later call runs the
  // one before first.
  void BeforeChange(std::function<void()> before);

  // The number of soft breaks in the document (for tests and benchmarks).
  int SoftBreakCount() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Inserts text at the cursor: its line breaks as hard breaks, long lines
  // with soft breaks.
  // marks, when given, gets the marks of the text inserted (see marks_).
  struct Mark;
  void Insert(QTextCursor& cursor, QStringView text, std::vector<Mark>* marks = nullptr);
  // What the user puts in, in place of the cursor's selection, as one step
  // to undo: pasted, dropped, or typed with a line separator in it.
  void TypeIn(QTextCursor& cursor, QStringView text);
  // The document's text from position from to position to in pieces, in
  // order: hard breaks as lineBreak, soft breaks left out.
  void Pieces(int from, int to, QStringView lineBreak, const std::function<void(QStringView)>& piece) const;
  // The document's characters as toRawText gives them, made into BoxText.
  QString Shown(QString text) const;
  // The length of BoxText.
  int ShownLength() const;
  // Runs what BeforeChange was given.
  void AboutToChange();
  // The width that one screen line of text may take, in pixels.
  qreal LineWidth();
  // The document changed from position on: what went and what came, told
  // to the desktop in BoxText's positions.
  void ContentsChanged(int position, int removed, int added);
  // The marks of the change's part of the document, read from its blocks.
  void FindMarks(int position, int removed, int added);
  // Tells the document how many screen lines each block from position from
  // to position to has, after a change of more than one block (which the
  // document has yet to lay out).
  void CountLines(int from, int to);
  // The position in BoxText of a position of the document, as it was before
  // the change being told.
  int ShownAt(int position) const;

  // Where BoxText and the document part: each block break and line
  // separator at its document position, and how far BoxText is ahead of
  // the document after it (a hard break is CR LF there, a soft break
  // nothing). In document order; kept up with every
  // change, so that telling an edit costs what the edit changed.
  struct Mark {
    int position;
    int shownAhead;
  };
  std::vector<Mark> marks_;
  // The marks of the whole text that SetBoxText is putting in.
  std::optional<std::vector<Mark>> prepared_;
  // The text set last, once held, while it is what BoxText gives (a text
  // with no line break but CR LF and no character shown otherwise) and the
  // box is unedited: reading the box then costs a copy, and the program's
  // code text on the clipboard is this same string.
  QString held_;
  bool asSet_ = false;  // the box shows the text set last as it is, unedited
  std::function<void()> beforeChange_;
  QString heldAside_;  // the one before, until the box is idle
  // The last double click, for the triple click that may follow it.
  QElapsedTimer doubleClicked_;
  QPointF doubleClickedAt_;
  bool setting_ = false;
  int length_ = 0;     // the document's characters, its last block break aside
  bool told_ = false;  // the change under way was told by position
};

// A single-line box.
class SingleLineBox final : public QLineEdit, public TextBoxAccess {
 public:
  explicit SingleLineBox(QWidget* parent);

  QString BoxText() const override;
  void SetBoxText(QStringView text) override;
};

}  // namespace vlmax
