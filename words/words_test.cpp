/*
 * Checks the message texts letter for letter: first Format alone, with places it fills and places
 * it must leave, then the two functions that build on it. The expected strings are written out in
 * full, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/key_file.h"
#include "text/convert.h"
#include "words/format.h"
#include "words/reasons.h"

namespace vlmax {
namespace {

TEST(Format, FillsNumberedPlacesInAnyOrder) {
  EXPECT_EQ(Format("{1} and {2}", {"a", "b"}), "a and b");
  // A value can be used more than once, and the order in the pattern decides, not the order of the
  // list.
  EXPECT_EQ(Format("{2} before {1}, {1} again", {"a", "b"}), "b before a, a again");
  EXPECT_EQ(Format(u"at line {1}, column {2}.", {u"2", u"10"}), u"at line 2, column 10.");
  EXPECT_EQ(Format("{1}{2}", {"", "x"}), "x");
  // A value is put in as it is, braces and all.
  EXPECT_EQ(Format("[{1}]", {"{2}"}), "[{2}]");
}

// With two values, {0} and {3} are out of range and {1 has no closing brace. In the long number
// the digit loop stops at 12, which is already past 2, so it cannot overflow; the next character
// is no closing brace, and the text is copied as it stands.
TEST(Format, LeavesWhatIsNoPlaceAsItIs) {
  for (const char* text : {"", "{", "}", "{}", "{x}", "{1", "{0}", "{3}", "a {12345678901234567890} b"}) {
    EXPECT_EQ(Format(text, {"a", "b"}), text) << text;
  }
}

// Every reason in the words both programs show.
TEST(ReasonText, EveryReason) {
  using io::FileReason;
  using io::NodeKind;
  // 16777217 is one byte over the limit of 16 * 1024 * 1024. The limit is spelled out in the
  // expected texts, so changing KeyFileLimit makes these cases fail.
  const struct {
    FileReason reason;
    const char* text;
  } cases[] = {
      {io::SystemFailure("Permission denied"), "Permission denied"},
      {io::ReasonOf(FileReason::Kind::NulInName), "The name holds a NUL character"},
      {io::ReasonOf(FileReason::Kind::BrokenName),
       "The name holds a broken character (half of a surrogate pair)"},
      {io::NotAFileReason(NodeKind::Directory), "Is a directory"},
      {io::NotAFileReason(NodeKind::NamedPipe), "Is a named pipe (FIFO), not a regular file"},
      {io::NotAFileReason(NodeKind::CharacterDevice), "Is a character device, not a regular file"},
      {io::NotAFileReason(NodeKind::BlockDevice), "Is a block device, not a regular file"},
      {io::NotAFileReason(NodeKind::Socket), "Is a socket, not a regular file"},
      {io::NotAFileReason(NodeKind::Other), "Is not a regular file"},
      {io::TooLargeReason(16777217),
       "Is 16777217 bytes, more than the 16 MiB (16777216 bytes) a key file may hold"},
      {io::GrewTooLargeReason(),
       "Grew past the 16 MiB (16777216 bytes) a key file may hold while it was read"},
      {io::ShrankReason(100, 40), "Shrank from 100 to 40 bytes while it was read"},
      {io::ReasonOf(FileReason::Kind::NonePicked), "no file was picked"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReasonText(c.reason), c.text);
}

TEST(DescribeUnmappable, TheCharacterOrItsCodePointAndThePlace) {
  EXPECT_EQ(DescribeUnmappable(UnicodeToText(u"ab→c", OnUnmappable::Report).error()),
            "'→' (U+2192) at line 1, column 3");
  EXPECT_EQ(DescribeUnmappable(UnicodeToText(u"a\u2028b", OnUnmappable::Report).error()),
            "U+2028 at line 1, column 2");
  EXPECT_EQ(DescribeUnmappable(UnicodeToText("a\n\xFF", OnUnmappable::Report).error()),
            "an invalid byte sequence at line 2, column 1");
}

}  // namespace
}  // namespace vlmax
