// The box-text contract: a text that was set reads back exactly until the
// user edits the box.
#include "desktop/core/box_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmax {
namespace {

// One box as a platform shows it: breaks as CR LF, whatever came in.
struct Shown {
  UString text;
  UString operator()() const { return text; }
};

TEST(BoxTexts, ASetTextReadsBackExactlyUntilTheUserEdits) {
  enum class Step { Set, ChangeWhileSetting, UserEdits, Forget };
  const struct {
    const char* name;
    std::vector<Step> steps;
    UString read;  // set: u"one\ntwo\0", shown: u"one\r\ntwo"
  } cases[] = {
      {"never set", {}, u"one\r\ntwo"},
      {"set", {Step::Set}, UString(u"one\ntwo\0", 8)},
      {"the box reports the setting as a change", {Step::ChangeWhileSetting},
       UString(u"one\ntwo\0", 8)},
      {"edited after the setting", {Step::Set, Step::UserEdits}, u"one\r\ntwo"},
      {"set again after an edit", {Step::Set, Step::UserEdits, Step::Set},
       UString(u"one\ntwo\0", 8)},
      {"Form1 gone", {Step::Set, Step::Forget}, u"one\r\ntwo"},
  };
  const UString set(u"one\ntwo\0", 8);
  for (const auto& c : cases) {
    BoxTexts boxes;
    for (Step step : c.steps) {
      switch (step) {
        case Step::Set: boxes.Set(BoxId::Text1, set, [] {}); break;
        case Step::ChangeWhileSetting:
          boxes.Set(BoxId::Text1, set, [&] { boxes.Changed(BoxId::Text1); });
          break;
        case Step::UserEdits: boxes.Changed(BoxId::Text1); break;
        case Step::Forget: boxes.Forget(); break;
      }
    }
    EXPECT_EQ(boxes.Read(BoxId::Text1, Shown{u"one\r\ntwo"}), c.read) << c.name;
  }
}

TEST(BoxTexts, EachBoxKeepsItsOwnText) {
  BoxTexts boxes;
  boxes.Set(BoxId::Text1, u"main\n", [] {});
  boxes.Set(BoxId::Text2, u"key\r", [] {});
  boxes.Changed(BoxId::Text1);
  EXPECT_EQ(boxes.Read(BoxId::Text1, Shown{u"main\r\nX"}), u"main\r\nX");
  EXPECT_EQ(boxes.Read(BoxId::Text2, Shown{u"key\r\n"}), u"key\r");
  EXPECT_EQ(boxes.Read(BoxId::Text3, Shown{u"name"}), u"name");
}

}  // namespace
}  // namespace vlmax
