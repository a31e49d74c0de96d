/*
 * Checks the colour scheme code in two ways: tables of cases run through its free functions, and a
 * follower is driven by hand against a live application. The follower tests call Follow directly,
 * so they need no portal signal to arrive. The application and its palette are shared by the whole
 * process, which is why those tests first note the palette they find and compare with it
 * afterwards. A test that changes the palette has to leave the theme's own in place for the next
 * one.
 */
#include "desktop/qt/colour_scheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusVariant>
#include <map>
#include <string>
#include <vector>

#include "desktop/core/text_contrast.h"

namespace vlmax {
namespace {

// One application for every test that needs one (offscreen: see CMakeLists.txt).
QApplication& Application() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so all of them
  // are static and declared before it. Statics are destroyed in reverse order, so the application
  // goes first.
  static int argc = 1;
  static char name[] = "colour_scheme_tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

// Each call adds one D-Bus variant layer, so nesting the calls builds the shape of a reply:
// Wrapped(Wrapped(1u)) is 1 inside two variants.
QVariant Wrapped(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

Rgb ToRgb(const QColor& colour) {
  // QColor gives its channels as int from 0 to 255, so the casts lose nothing; without them the
  // braces would reject the narrowing.
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

TEST(ColourSchemeOf, NamesTheValuesOfColorSchemeAndNothingElse) {
  // The u suffix matters: a QVariant keeps the type it was made from, so 1u is an unsigned number
  // and is accepted, while a plain 1 is an int and gives nothing.
  const struct {
    const char* what;
    QVariant value;
    std::optional<ColourScheme> scheme;
  } cases[] = {
      {"Read's 1, a variant in a variant", Wrapped(Wrapped(1u)), ColourScheme::PreferDark},
      {"Read's 0", Wrapped(Wrapped(0u)), ColourScheme::NoPreference},
      {"Read's 2", Wrapped(Wrapped(2u)), ColourScheme::PreferLight},
      {"ReadOne's or the signal's 1, one variant", Wrapped(1u), ColourScheme::PreferDark},
      {"1 not wrapped at all", QVariant(1u), ColourScheme::PreferDark},
      {"a value this program does not know", Wrapped(Wrapped(3u)), std::nullopt},
      {"a signed number", Wrapped(Wrapped(1)), std::nullopt},
      {"a text", Wrapped(Wrapped(QStringLiteral("1"))), std::nullopt},
      {"three wraps", Wrapped(Wrapped(Wrapped(1u))), std::nullopt},
      {"no value", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ColourSchemeOf(c.value), c.scheme) << c.what;
}

TEST(WantsDarkPalette, OnlyForDarkOverALightThemeTheUserDidNotChoose) {
  // The first row is the one that gives dark; each later row changes a single input of it, so a
  // failure points at the condition that broke.
  const struct {
    std::optional<ColourScheme> preference;
    bool chosen, themeDark, dark;
  } cases[] = {
      {ColourScheme::PreferDark, false, false, true},
      {ColourScheme::PreferDark, true, false, false},  // a style or theme forced: it stands
      {ColourScheme::PreferDark, false, true, false},  // the theme is dark already
      {ColourScheme::NoPreference, false, false, false},
      {ColourScheme::PreferLight, false, false, false},
      {std::nullopt, false, false, false},  // no portal, or no answer
  };
  for (const auto& c : cases) {
    // A missing preference is printed as -1, since 0 already stands for NoPreference.
    EXPECT_EQ(WantsDarkPalette(c.preference, c.chosen, c.themeDark), c.dark)
        << "preference " << (c.preference ? static_cast<int>(*c.preference) : -1) << ", chosen " << c.chosen
        << ", theme dark " << c.themeDark;
  }
}

TEST(LookChosenByUser, AStyleOrAThemeOnTheCommandLineOrInTheEnvironment) {
  // "-stylish" shares its first letters with "-style" but must not count, and a variable that is
  // set but empty counts as not chosen.
  const struct {
    std::vector<std::string> arguments;
    std::map<std::string, QString> environment;
    bool chosen;
  } cases[] = {
      {{}, {}, false},
      {{"-display", ":1", "-platform", "xcb"}, {}, false},
      {{"-style", "fusion"}, {}, true},
      {{"-style=fusion"}, {}, true},
      {{"--style", "fusion"}, {}, true},
      {{"-stylesheet", "dark.qss"}, {}, true},
      {{"-platformtheme", "gtk3"}, {}, true},
      {{"-stylish"}, {}, false},
      {{}, {{"QT_QPA_PLATFORMTHEME", "gtk3"}}, true},
      {{}, {{"QT_STYLE_OVERRIDE", "Adwaita-Dark"}}, true},
      {{}, {{"QT_QPA_PLATFORMTHEME", ""}, {"QT_STYLE_OVERRIDE", ""}}, false},
  };
  for (const auto& c : cases) {
    // The list of words is complete before any pointer into it is taken: a later insertion could
    // move the strings and leave argv dangling.
    std::vector<std::string> words = {"vlmax"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto variable = [&](const char* name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? QString() : found->second;
    };
    // The count leaves out the closing null, as main's does: "-style fusion" gives 3 words and 4
    // entries in argv.
    EXPECT_EQ(LookChosenByUser(static_cast<int>(words.size()), argv.data(), variable), c.chosen)
        << (c.arguments.empty() ? "" : c.arguments.front());
  }
}

TEST(DarkPalette, EveryTextIsReadableOnItsBackground) {
  Application();
  const QPalette palette = DarkPalette();
  EXPECT_TRUE(IsDark(palette));
  // In each pair the background comes first and the text second.
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
      {QPalette::Window, QPalette::WindowText},
      {QPalette::Base, QPalette::Text},
      {QPalette::AlternateBase, QPalette::Text},
      {QPalette::Button, QPalette::ButtonText},
      {QPalette::Highlight, QPalette::HighlightedText},
      {QPalette::ToolTipBase, QPalette::ToolTipText},
      {QPalette::Base, QPalette::PlaceholderText},
      {QPalette::Base, QPalette::Link},
      {QPalette::Window, QPalette::Link},
      {QPalette::Base, QPalette::LinkVisited},
  };
  // The disabled group is held to the same contrast as the others, so greyed text may not fade
  // below the minimum.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (const auto& [background, text] : pairs) {
      EXPECT_GE(ContrastRatio(ToRgb(palette.color(group, background)), ToRgb(palette.color(group, text))),
                MinimumTextContrast)
          << "group " << group << ", roles " << background << " and " << text;
    }
  }
  // A page that asks for white takes the dark colours, not white.
  const TextColours page =
      ColoursOnWhite({{ToRgb(palette.color(QPalette::Window)), ToRgb(palette.color(QPalette::WindowText))},
                      {ToRgb(palette.color(QPalette::Base)), ToRgb(palette.color(QPalette::Text))}});
  EXPECT_NE(page.background, White);
}

TEST(DesktopColourScheme, FollowsThePreferenceAndGivesTheThemeItsPaletteBack) {
  Application();
  // Taken before the follower exists, because its constructor may already apply the dark palette
  // on a desktop that prefers dark.
  const QPalette theme = QApplication::palette();
  // Stops the test here on a dark theme, where Follow would rightly apply nothing and the checks
  // below would fail for another reason.
  ASSERT_FALSE(IsDark(theme)) << "the offscreen theme is light";
  DesktopColourScheme scheme(false);
  scheme.Follow(ColourScheme::PreferDark);
  EXPECT_TRUE(scheme.DarkApplied());
  EXPECT_EQ(QApplication::palette(), DarkPalette());
  scheme.Follow(ColourScheme::PreferDark);  // again: nothing changes
  EXPECT_EQ(QApplication::palette(), DarkPalette());
  scheme.Follow(ColourScheme::NoPreference);
  EXPECT_FALSE(scheme.DarkApplied());
  EXPECT_EQ(QApplication::palette(), theme);
  // Dark again first, so that the missing preference has something to undo; otherwise the
  // comparison would hold without Follow doing anything.
  scheme.Follow(ColourScheme::PreferDark);
  scheme.Follow(std::nullopt);  // a value this program does not know
  EXPECT_EQ(QApplication::palette(), theme);
  scheme.Follow(ColourScheme::PreferLight);
  EXPECT_EQ(QApplication::palette(), theme);
}

TEST(DesktopColourScheme, LeavesAChosenLookOrADarkThemeAsItIs) {
  Application();
  const QPalette theme = QApplication::palette();
  DesktopColourScheme chosen(true);
  chosen.Follow(ColourScheme::PreferDark);
  EXPECT_EQ(QApplication::palette(), theme);

  // Yellow on black is text lighter than its background, so it counts as dark, and the yellow
  // shows afterwards whether this palette was left in place.
  QPalette dark = theme;
  dark.setColor(QPalette::Window, Qt::black);
  dark.setColor(QPalette::WindowText, Qt::yellow);
  QApplication::setPalette(dark);
  DesktopColourScheme scheme(false);
  scheme.Follow(ColourScheme::PreferDark);
  EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(Qt::yellow));
  // A default palette drops the one set above, so later tests find the theme's own.
  QApplication::setPalette(QPalette());
}

// No session bus, or one that cannot be reached: nothing changes, at once.
TEST(DesktopColourScheme, WithoutABusTheThemeStands) {
  Application();
  const QPalette theme = QApplication::palette();
  for (const char* address : {"", "unix:path=/nonexistent/vlmax-test-bus"}) {
    // Set before the follower is built, since it is the constructor that asks the portal.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    DesktopColourScheme scheme(false);
    EXPECT_FALSE(scheme.DarkApplied()) << address;
    EXPECT_EQ(QApplication::palette(), theme) << address;
  }
}

}  // namespace
}  // namespace vlmax
