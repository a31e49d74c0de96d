// The box-text contract: a text that was set reads back exactly until the
// user edits the box, and the user's edits keep the form of every line break
// they leave alone.
#include "desktop/core/box_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmax {
namespace {

// A box of a platform that shows NUL as the symbol for null and every line
// break as CR LF.
constexpr ShownCharacter NulShown[] = {{u'\0', u"\u2400"}};

TEST(MergeEdit, KeepsTheFormOfEachLineBreakTheEditLeftAlone) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    UString kept;
    UString shown;  // what the box shows after the edit
    UString merged;
  } cases[] = {
      {"typed and taken back", u"a\nb\rc", u"a\r\nb\r\nc", u"a\nb\rc"},
      {"typed at the end", u"a\nb", u"a\r\nbx", u"a\nbx"},
      {"typed at the start", u"a\nb", u"xa\r\nb", u"xa\nb"},
      {"typed between two breaks", u"a\n\nb", u"a\r\nx\r\nb", u"a\nx\nb"},
      {"a typed break is CR LF", u"a\nbc", u"a\r\nb\r\nc", u"a\nb\r\nc"},
      {"a typed break beside a kept one comes after it", u"a\nb", u"a\r\n\r\nb", u"a\n\r\nb"},
      {"a break deleted", u"a\nb\nc", u"ab\r\nc", u"ab\nc"},
      {"a line deleted with its break", u"a\nold\nb", u"a\r\nb", u"a\nb"},
      {"a lone CR at the end", u"a\r", u"a\r\nx", u"a\rx"},
      {"CR LF stays CR LF", u"a\r\nb", u"a\r\nbx", u"a\r\nbx"},
      {"CR then LF are two breaks", u"a\n\rb", u"a\r\n\r\nbx", u"a\n\rbx"},
      {"a box that shows a break as itself", u"a\nb", u"a\nbx", u"a\nbx"},
      {"everything replaced", u"a\nb", u"new\r\ntext", u"new\r\ntext"},
      {"everything deleted", u"a\nb", u"", u""},
      {"a character the box shows otherwise", u"\0\nkey"s, u"\u2400\r\nkeyx", u"\0\nkeyx"s},
      {"the symbol itself typed", u"\0\nkey"s, u"\u2400\u2400\r\nkey", u"\0\u2400\nkey"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MergeEdit(c.kept, c.shown, NulShown), c.merged) << c.name;
  }
}

// One multi-line box as a platform shows it: breaks as CR LF, NUL as a symbol.
class ModelBox {
 public:
  void Set(const UString& text) {
    texts_.Set(BoxId::Text1, text, [&] {
      shown_.clear();
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
          shown_ += u"\r\n";
          if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
          shown_ += text[i] == u'\0' ? u'\u2400' : text[i];
        }
      }
      // Boxes report the program's own setting as a change too.
      texts_.Changed(BoxId::Text1, [&] { return shown_; });
    });
  }
  // The user replaces removed characters from at on with typed.
  // With byPosition the box tells the edit by its place (Edited), as the
  // Qt boxes do; otherwise only that its text changed.
  void Edit(std::size_t at, std::size_t removed, const UString& typed, bool byPosition = false) {
    shown_.replace(at, removed, typed);
    if (byPosition) {
      texts_.Edited(
          BoxId::Text1, at, removed, [&] { return typed; }, [&] { return shown_; });
    } else {
      texts_.Changed(BoxId::Text1, [&] { return shown_; });
    }
  }
  UString Read() const {
    return texts_.Read(BoxId::Text1, [&] { return shown_; });
  }
  // The length of what Read will give once removed characters from at on
  // give way to added ones.
  std::size_t LengthAfter(std::size_t at, std::size_t removed, std::size_t added) const {
    return texts_.LengthAfter(BoxId::Text1, shown_.size(), at, removed, added);
  }
  const UString& Shown() const { return shown_; }
  void Forget() { texts_.Forget(); }

 private:
  BoxTexts texts_{NulShown};
  UString shown_;
};

TEST(BoxTexts, ASetTextReadsBackExactlyWithTheUsersEditsInIt) {
  using namespace std::string_literals;
  const UString set = u"key\nfile\r\0"s;
  struct Edit {
    std::size_t at;
    std::size_t removed;
    UString typed;
  };
  const struct {
    const char* name;
    std::vector<Edit> edits;  // in what the box shows: u"key\r\nfile\r\n\u2400"
    UString read;
  } cases[] = {
      {"set", {}, set},
      {"typed and deleted", {{3, 0, u"x"}, {3, 1, u""}}, set},
      {"typed at either end, one after the other", {{0, 0, u"<"}, {13, 0, u">"}}, u"<key\nfile\r\0>"s},
      {"a line typed", {{5, 0, u"new line\r\n"}}, u"key\nnew line\r\nfile\r\0"s},
      {"everything typed anew", {{0, 12, u"typed\r\nkey"}}, u"typed\r\nkey"},
      {"everything typed anew, then more", {{0, 12, u"typed"}, {5, 0, u"\r\nkey"}}, u"typed\r\nkey"},
  };
  for (const bool byPosition : {false, true}) {
    for (const auto& c : cases) {
      ModelBox box;
      box.Set(set);
      for (const Edit& edit : c.edits) {
        // The length told before the edit is the one read after it.
        const std::size_t length = box.LengthAfter(edit.at, edit.removed, edit.typed.size());
        box.Edit(edit.at, edit.removed, edit.typed, byPosition);
        EXPECT_EQ(box.Read().size(), length) << c.name;
      }
      EXPECT_EQ(box.LengthAfter(0, 0, 0), c.read.size()) << c.name;
      EXPECT_EQ(box.Read(), c.read) << c.name << (byPosition ? ", told by position" : "");
    }
  }
}

// Told by position, an edit keeps every line break and shown character
// outside it as it was, wherever in a long text it falls, also after
// earlier edits moved them; an edit that ends inside a line break the box
// shows longer than it is (half of the CR LF that shows a lone LF) is
// merged as a whole-text change is.
TEST(BoxTexts, EditsToldByPositionKeepWhatTheyLeaveAlone) {
  using namespace std::string_literals;
  ModelBox box;
  // Shown: "one\r\ntwo\r\nthree\u2400four\r\nfive".
  box.Set(u"one\ntwo\rthree\0four\r\nfive"s);
  box.Edit(0, 0, u">", true);
  EXPECT_EQ(box.Read(), u">one\ntwo\rthree\0four\r\nfive"s);
  box.Edit(11, 1, u"T", true);  // the "t" of "three", after two breaks shown longer
  EXPECT_EQ(box.Read(), u">one\ntwo\rThree\0four\r\nfive"s);
  box.Edit(4, 2, u"", true);  // the first break
  EXPECT_EQ(box.Read(), u">onetwo\rThree\0four\r\nfive"s);
  box.Edit(14, 1, u"\r\n", true);  // the NUL, shown as a symbol, replaced by a typed break
  EXPECT_EQ(box.Read(), u">onetwo\rThree\r\nfour\r\nfive"s);
  box.Edit(box.Shown().size(), 0, u"!", true);
  EXPECT_EQ(box.Read(), u">onetwo\rThree\r\nfour\r\nfive!"s);
  box.Edit(8, 0, u"x", true);  // between the CR and the LF that show the lone CR
  EXPECT_EQ(box.Read(), MergeEdit(u">onetwo\rThree\r\nfour\r\nfive!"s, box.Shown(), NulShown));
}

TEST(BoxTexts, ABoxNeverSetOrGoneReadsWhatItShows) {
  ModelBox box;
  box.Edit(0, 0, u"typed\r\n");
  EXPECT_EQ(box.Read(), u"typed\r\n");
  EXPECT_EQ(box.LengthAfter(5, 2, 1), 6u);
  box.Set(u"a\nb");
  box.Forget();
  EXPECT_EQ(box.Read(), u"a\r\nb");
}

TEST(BoxTexts, EachBoxKeepsItsOwnText) {
  BoxTexts boxes;
  UString shown1 = u"main\r\n";
  boxes.Set(BoxId::Text1, u"main\n", [] {});
  boxes.Set(BoxId::Text2, u"key\r", [] {});
  shown1 += u"X";
  boxes.Changed(BoxId::Text1, [&] { return shown1; });
  EXPECT_EQ(boxes.Read(BoxId::Text1, [&] { return shown1; }), u"main\nX");
  EXPECT_EQ(boxes.Read(BoxId::Text2, [] { return UString(u"key\r\n"); }), u"key\r");
  EXPECT_EQ(boxes.Read(BoxId::Text3, [] { return UString(u"name"); }), u"name");
}

// Boxes that hold the text set last: one they show as it is is theirs to
// give back; one they show otherwise is still kept, exactly.
TEST(BoxTexts, BoxesThatHoldTheirTextsAreReadForATextTheyShowAsItIs) {
  using namespace std::string_literals;
  BoxTexts boxes(NulShown, true);
  int asked = 0;
  boxes.Set(BoxId::Text1, u"code\r\ntext", [] {});
  EXPECT_EQ(boxes.Read(BoxId::Text1,
                       [&] {
                         ++asked;
                         return UString(u"code\r\ntext");
                       }),
            u"code\r\ntext");
  EXPECT_EQ(asked, 1);
  for (const UString& set : {u"a\nb"s, u"a\0b"s}) {
    boxes.Set(BoxId::Text1, set, [] {});
    EXPECT_EQ(boxes.Read(BoxId::Text1, [] { return UString(u"shown"); }), set);
  }
}

}  // namespace
}  // namespace vlmax
