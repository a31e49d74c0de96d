// Every fixed text that a user can see, in one catalogue: the windows'
// captions, the notices, the words for reasons, and everything vlmax-cli
// says. Each is one whole template whose numbered places ("{1}", "{2}", ...)
// Format (words/format.h) fills in, never a sentence put together from
// pieces; a text that differs between the programs has its variants as
// entries here, not as code. UTF-8.
//
// Each entry has a short stable key, which the translators' files use as the
// message's context (msgctxt), and a note for them that names its places
// (words/catalogue_notes.cpp, which only the template's tool links).
// The template file po/vlmax.pot is printed from this catalogue
// (vlmax-catalogue).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vlmax {

// Which program the fixed texts are for. The web page shows the same windows,
// but a few of their sentences would be false in a browser: Get Key picks a
// file there, the sample key does not lie beside the program, and the page
// has a Clear button where the desktop has Exit. Those sentences have a web
// variant; every other text is the same in both.
enum class Edition { Desktop, Web };

// Which program an entry of the catalogue is for: every one that has no
// variant of its own (Any), the Linux or the Windows desktop program (the
// web page's own windows are the Windows program's where it has no variant
// either), or the web page.
enum class Variant : std::uint8_t { Any, Linux, Windows, Web };

enum class TextId : std::uint16_t {
  // The windows: every window's title, the main window (Form1), and the
  // instruction pages (Form2, Form3) with the buttons they share.
  WindowTitle,
  MainTextName,
  FileNameLabel,
  ViewInstructions,
  SelectFrame,
  EncryptOption,
  DecodeOption,
  KeyLabel,
  GetKey,
  ExitButton,
  GetClipboard,
  PageNext,
  PageBack,
  PageClose,
  SetKeyHeading,
  InstructionsHeading,
  KeyMethods,
  KeyTyped,
  KeyFileName,
  KeyFolder,
  KeyNotesHeading,
  KeyEditor,
  KeyCharacters,
  KeyLength,
  EncodeHeading,
  EncodeSteps,
  DecodeHeading,
  DecodeSteps,
  CodingNotesHeading,
  CodingAlgorithm,
  CodingWrongKey,
  CodingExit,
  // The notices.
  NoticeTitle,
  NoKey,
  NothingToEncode,
  NothingToDecode,
  CodeOnClipboard,
  PlainOnClipboard,
  NothingOnClipboard,
  EnterFileName,
  MainTextNoByte,
  KeyNoByte,
  MainTextBroken,
  KeyBroken,
  KeyFileUnreadable,
  PlaceOrPlace,
  CannotDecode,
  NoCodeText,
  BusyResultInBox,
  BusyNothingChanged,
  ClipboardWithoutText,
  ClipboardNotUtf8,
  PasteInstead,
  ClipboardNotCleared,
  TextTooLong,
  CodeTextTooLong,
  CommandFailed,
  CommandFailedBecause,
  OutOfMemory,
  ExitQuestion,
  StoppedTitle,
  Stopped,
  NoDisplayNeither,
  NoDisplayX11,
  NoDisplayWayland,
  NoDisplayBoth,
  // The words for reasons (words/reasons.h).
  NulInName,
  BrokenName,
  IsDirectory,
  IsNamedPipe,
  IsCharacterDevice,
  IsBlockDevice,
  IsSocket,
  IsNotRegular,
  TooLarge,
  GrewTooLarge,
  Shrank,
  NonePicked,
  InvalidSequenceAt,
  EscapedCharacterAt,
  CharacterAt,
  // vlmax-cli.
  CliHelp,
  CliVersion,
  CliInvalidShort,
  CliUnrecognized,
  CliNoArgumentAllowed,
  CliArgumentRequired,
  CliMissingCommand,
  CliUnknownCommand,
  CliExtraOperand,
  CliPrompt,
  CliCannotOpenKeyFile,
  CliCannotReadKeyFile,
  CliEmptyKeyFile,
  CliTypedKeyTooLong,
  CliNoKey,
  CliOpenTty,
  CliUseTerminal,
  CliWriteTerminal,
  CliReadTerminal,
  CliOpenConsoleInput,
  CliOpenConsoleOutput,
  CliUseConsole,
  CliReadConsole,
  CliTypedKeyNotUtf8,
  CliTypedKeyWithoutByte,
  CliTypedKeyEmpty,
  CliCannotRead,
  CliChangedWhileRead,
  CliInputNotUtf8,
  CliInputWithoutByte,
  CliNoCodeText,
  CliCannotDecode,
  CliTooLongToHold,
  CliCannotKeepInFile,
  CliCannotWrite,
  CliCannotTakeBackBytes,
  CliCannotTakeBackEnd,
  CliNoMemory,
  CliTooLongInput,
  CliCannotFinish,
  CliUnexpectedFailure,
};

struct CatalogueEntry {
  TextId id;
  Variant variant;
  std::string_view key;      // stable, unique: the message's context for translators
  std::string_view english;  // the template, as the program shows it in English
};

// Every entry, each text's variants beside it.
std::span<const CatalogueEntry> Catalogue();

// The text of id for edition, as this build's program shows it: the web
// page's variant for Edition::Web, else this system's (Linux or Windows),
// else the one for any.
std::string_view TextOf(TextId id, Edition edition = Edition::Desktop);
// The same in UTF-16, as the windows show their texts.
std::u16string Utf16TextOf(TextId id, Edition edition = Edition::Desktop);

}  // namespace vlmax
