// The catalogue of every fixed text (words/catalogue.h). Two blanks stay two
// blanks: the windows show every text character for character. Line breaks
// of notices are CR LF, of vlmax-cli's texts LF.
#include "words/catalogue.h"

#include <cstddef>
#include <iterator>

#include "text/unicode.h"

namespace vlmax {
namespace {

using enum TextId;
using enum Variant;

// Each row gives an id, the variant it is for, a key and the words. An id may have several rows,
// which TextOf chooses between, so the order of rows has no effect on the text it returns. A place
// keeps its number across related texts: NoDisplayWayland has {2} but no {1}, because {2} stands
// for WAYLAND_DISPLAY in NoDisplayBoth too. PlaceOrPlace carries only the inner quotation marks,
// so that inside the quotes of KeyFileUnreadable it reads "a" or "b". The array is constexpr so
// that EveryTextOnce can check it while compiling.
constexpr CatalogueEntry Entries[] = {
    // The windows.
    {WindowTitle, Any, "window.title", "Velmira Max"},
    {MainTextName, Any, "form1.text1", "Message"},
    {FileNameLabel, Any, "form1.label2", "File Name"},
    {ViewInstructions, Any, "form1.command3", "View Instructions"},
    {SelectFrame, Any, "form1.frame1", "Select"},
    {EncryptOption, Any, "form1.option1", "Encrypt / Encode"},
    {DecodeOption, Any, "form1.option2", "Decode / Decrypt"},
    {KeyLabel, Any, "form1.label1", "Encryption Key"},
    {GetKey, Any, "form1.command4", "Get Key"},
    {ExitButton, Any, "form1.command1", "Exit"},
    {ExitButton, Web, "form1.command1.web", "Clear"},
    {GetClipboard, Any, "form1.command2", "Get Clipboard"},
    {PageNext, Any, "page.next", "Next"},
    {PageBack, Any, "page.back", "Back"},
    {PageClose, Any, "page.close", "Close"},
    {InstructionsHeading, Any, "form2.label1", "Instructions:"},
    {SetKeyHeading, Any, "form2.label2", "Set the Encryption Key"},
    {KeyMethods, Any, "form2.label3", "Use one of the following methods."},
    {KeyTyped, Any, "form2.label4", "Type the Key directly into the Encryption Key Box."},
    {KeyFileName, Any, "form2.label7",
     "OR  In the File Name box, type the name of a text file (without the \".txt\" extension) "},
    {KeyFileName, Web, "form2.label7.web", "OR  Click \"Get Key\" and pick a text file (a \".txt\" file) "},
    {KeyFolder, Windows, "form2.label5.windows",
     "and click \"Get Key\". The file must be in the same folder as VLMax.exe.  "},
    {KeyFolder, Linux, "form2.label5.linux",
     "and click \"Get Key\". The file must be in the current folder or in {1}.  "},
    {KeyFolder, Web, "form2.label5.web",
     "on this device. The whole file becomes the Key, and its name shows in the File Name box.  "},
    {KeyNotesHeading, Any, "form2.label6", "Notes: "},
    {KeyEditor, Any, "form2.label8",
     "You can use Notepad (or any text editor) to create Keys. The file \"fox.txt\" is provided as a sample "
     "Key. To see how it works, type \"fox\" (without the quotes) in the File Name box and click Get Key. "},
    {KeyEditor, Web, "form2.label8.web",
     "You can use any text editor to create Keys. The file \"fox.txt\" comes with the desktop program as a "
     "sample Key; it holds the line \"The quick brown fox jumps over the lazy dog.\" and a line break. To "
     "see "
     "how it works, click \"Sample Key\" below, or copy fox.txt to this device, click Get Key and pick it. "},
    {KeyCharacters, Any, "form2.label9",
     "When creating text files to use as Keys, you may use any character that Windows recognizes. The file "
     "names should be short and descriptive of the group of people using the same Key. If you use the file "
     "fox.txt, anyone with the software will be able to decode and decrypt your messages."},
    {KeyCharacters, Web, "form2.label9.web",
     "When creating text files to use as Keys, you may use any character. The file names should be short and "
     "descriptive of the group of people using the same Key. If you use the file fox.txt, anyone with the "
     "software will be able to decode and decrypt your messages."},
    {KeyLength, Any, "form2.label10",
     "Short encryption keys are less secure than longer ones. I recommend at least fifteen characters. The "
     "Key that I use for truly sensitive stuff sent between my partners is stored on a floppy disk and "
     "locked "
     "away.  I copy the file to the Velmira folder only when I need it. And I delete it when I'm finished."},
    {KeyLength, Web, "form2.label10.web",
     "Short encryption keys are less secure than longer ones. I recommend at least fifteen characters. The "
     "Key that I use for truly sensitive stuff sent between my partners is stored on a floppy disk and "
     "locked "
     "away.  I copy the file to this device only when I need it. And I delete it when I'm finished."},
    {EncodeHeading, Any, "form3.label1", "Encrypt/Encode"},
    {EncodeSteps, Any, "form3.label2",
     "Put some text into the main text box by either typing directly in the box or clicking 'Get Clipboard' "
     "to retrieve text previously cut or copied from some other application. Click on the 'Encrypt/Encode' "
     "button."},
    {DecodeHeading, Any, "form3.label3", "Decode/Decrypt"},
    {DecodeSteps, Any, "form3.label4",
     "In the application that contains the code, cut or copy the code to the clipboard. In Velmira Max, "
     "click "
     "'Get Clipboard' and then click the 'Decode/Decrypt' button."},
    {CodingNotesHeading, Any, "form3.label5", "Notes:"},
    {CodingAlgorithm, Any, "form3.label6",
     "The coding/decoding algorithm that allows the data to be transmitted via E-mail and to be decoded at "
     "the other end without any loss of text or formatting is pretty straightforward and takes very little "
     "time. The results this algorithm is a text string that is significantly more than twice the length of "
     "the original text. However, the encrypting/decrypting algorithm does take time. While Velmira Max will "
     "handle large blocks of text, I recommend encrypting either short messages or only the confidential "
     "portions of longer ones."},
    {CodingWrongKey, Any, "form3.label7",
     "When decoding / decrypting a message with the wrong Key there are two possible results.  One is that "
     "you get something that doesn't make sense.  In this case, immediately click 'Encrypt/Encode' to get "
     "back to the original code and change the Key to the correct one.  The other possibility is an error "
     "message.  In this case, nothing is changed and the code is still on the clipboard.  Change the Key to "
     "the correct one and decode again."},
    {CodingExit, Any, "form3.label8",
     "By default, closing the program via the 'Exit' button will clear the clipboard.  "},
    {CodingExit, Web, "form3.label8.web", "The 'Clear' button clears the clipboard and empties the boxes.  "},
    // The notices: message boxes under the title notice.title.
    {NoticeTitle, Any, "notice.title", "VelmiraMax"},
    {NoKey, Any, "notice.no-key", "There is no Key"},
    {NothingToEncode, Any, "notice.nothing-to-encode", "There is nothing to encode"},
    {NothingToDecode, Any, "notice.nothing-to-decode", "There is nothing to decode"},
    {CodeOnClipboard, Any, "notice.code-on-clipboard", "The Code is on the Clipboard"},
    {PlainOnClipboard, Any, "notice.plain-on-clipboard", "The plain text message is on the Clipboard"},
    {NothingOnClipboard, Any, "notice.nothing-on-clipboard", "There is nothing on the Clipboard"},
    {EnterFileName, Any, "notice.enter-file-name", "Enter a File Name (without the extension)"},
    {MainTextNoByte, Any, "notice.main-text-no-byte",
     "The main text box holds a character that the 8-bit character set (Windows-1252) has no byte for: "
     "{1}.\r\nNothing was changed."},
    {KeyNoByte, Any, "notice.key-no-byte",
     "The Encryption Key box holds a character that the 8-bit character set (Windows-1252) has no byte for: "
     "{1}.\r\nNothing was changed."},
    {MainTextBroken, Any, "notice.main-text-broken",
     "The main text box holds a broken character at line {1}, column {2}.\r\nNothing was changed."},
    {KeyBroken, Any, "notice.key-broken",
     "The Encryption Key box holds a broken character at line {1}, column {2}.\r\nNothing was changed."},
    {KeyFileUnreadable, Any, "notice.key-file-unreadable", "The Key file \"{1}\" cannot be read: {2}"},
    {PlaceOrPlace, Any, "notice.place-or-place", "{1}\" or \"{2}"},
    {CannotDecode, Any, "notice.cannot-decode",
     "This code cannot be decoded with this Key.\r\nNothing was changed."},
    {NoCodeText, Any, "notice.no-code-text",
     "There is no Code in the main text box to decode.\r\nNothing was changed."},
    {BusyResultInBox, Any, "notice.busy-result-in-box",
     "The Clipboard is in use by another program.\r\nThe result is in the main text box; copy it from "
     "there."},
    {BusyResultInBox, Web, "notice.busy-result-in-box.web",
     "The browser did not allow this page to copy to the Clipboard.\r\nThe result is in the main text box: "
     "click Copy to copy it."},
    {BusyNothingChanged, Any, "notice.busy-nothing-changed",
     "The Clipboard is in use by another program.\r\nNothing was changed. Try again."},
    {ClipboardWithoutText, Any, "notice.without-text",
     "There is nothing on the Clipboard\r\nIts owner offered a text but sent none.\r\nNothing was changed."},
    {ClipboardWithoutText, Web, "notice.without-text.web",
     "There is nothing on the Clipboard\r\nThe browser gave no text.\r\nNothing was changed."},
    {ClipboardNotUtf8, Any, "notice.not-utf8",
     "The text on the Clipboard is not valid UTF-8: {1}.\r\nNothing was changed."},
    {PasteInstead, Any, "notice.paste-instead",
     "The browser does not let this page read the Clipboard.\r\nPaste the text into the main text box "
     "instead "
     "(Ctrl+V, or the box's menu)."},
    {ClipboardNotCleared, Any, "notice.not-cleared",
     "The Clipboard is in use by another program and was not cleared.\r\nVelmira Max stays open; click Exit "
     "to try again."},
    {ClipboardNotCleared, Web, "notice.not-cleared.web",
     "The browser did not allow this page to clear the Clipboard.\r\nWhat was copied last is still on it."},
    {TextTooLong, Any, "notice.text-too-long",
     "The text has {1} characters, more than the {2} that this page can hold.\r\nNothing was changed."},
    {CodeTextTooLong, Any, "notice.code-text-too-long",
     "The code text would have {1} characters, more than the {2} that this page can hold.\r\nNothing was "
     "changed."},
    {CommandFailed, Any, "notice.command-failed", "The command could not be finished."},
    {CommandFailedBecause, Any, "notice.command-failed-because", "The command could not be finished: {1}"},
    {OutOfMemory, Any, "notice.out-of-memory", "There is not enough memory to finish the command."},
    {ExitQuestion, Any, "notice.exit-question",
     "If you Exit, the Clipboard will be\r\ncleared to protect any plain text.\r\nClick OK to Clear the "
     "Clipboard\r\nand Exit.  Or, click Cancel and\r\nkeep Velmira open until you\r\npaste the text or code "
     "into a\r\ndocument."},
    {ExitQuestion, Web, "notice.exit-question.web",
     "If you Clear, the Clipboard and the boxes will be\r\nemptied to protect any plain text.\r\nClick OK to "
     "Clear.  Or, click Cancel and keep the\r\ntext until you paste the text or code into a\r\ndocument."},
    {StoppedTitle, Any, "notice.stopped-title", "Velmira Max"},
    {Stopped, Any, "notice.stopped", "Velmira Max has stopped: {1}"},
    {NoDisplayNeither, Any, "notice.no-display",
     "cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY is not set)"},
    {NoDisplayX11, Any, "notice.no-display-x11",
     "cannot open a display (DISPLAY=\"{1}\", WAYLAND_DISPLAY is not set)"},
    {NoDisplayWayland, Any, "notice.no-display-wayland",
     "cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY=\"{2}\")"},
    {NoDisplayBoth, Any, "notice.no-display-both",
     "cannot open a display (DISPLAY=\"{1}\", WAYLAND_DISPLAY=\"{2}\")"},
    // The words for reasons, said inside the notices and vlmax-cli's lines.
    {NulInName, Any, "reason.nul-in-name", "The name holds a NUL character"},
    {BrokenName, Any, "reason.broken-name", "The name holds a broken character (half of a surrogate pair)"},
    {IsDirectory, Any, "reason.directory", "Is a directory"},
    {IsNamedPipe, Any, "reason.named-pipe", "Is a named pipe (FIFO), not a regular file"},
    {IsCharacterDevice, Any, "reason.character-device", "Is a character device, not a regular file"},
    {IsBlockDevice, Any, "reason.block-device", "Is a block device, not a regular file"},
    {IsSocket, Any, "reason.socket", "Is a socket, not a regular file"},
    {IsNotRegular, Any, "reason.not-regular", "Is not a regular file"},
    {TooLarge, Any, "reason.too-large",
     "Is {1} bytes, more than the {2} MiB ({3} bytes) a key file may hold"},
    {GrewTooLarge, Any, "reason.grew-too-large",
     "Grew past the {1} MiB ({2} bytes) a key file may hold while it was read"},
    {Shrank, Any, "reason.shrank", "Shrank from {1} to {2} bytes while it was read"},
    {NonePicked, Any, "reason.none-picked", "no file was picked"},
    {InvalidSequenceAt, Any, "reason.invalid-sequence-at",
     "an invalid byte sequence at line {1}, column {2}"},
    {EscapedCharacterAt, Any, "reason.escaped-at", "{1} at line {2}, column {3}"},
    {CharacterAt, Any, "reason.character-at", "'{1}' ({2}) at line {3}, column {4}"},
    // vlmax-cli: what --help and --version print, and its lines on standard
    // error (after "vlmax-cli: ").
    {CliHelp, Any, "cli.help",
     "Usage: vlmax-cli [options] encode|decode\n"
     "Encodes the message on standard input into a Velmira Max code text, or\n"
     "decodes a code text on standard input back into the message. Standard\n"
     "input and output are UTF-8 unless --bytes is given. Without --key-file\n"
     "the key is typed on the terminal.\n"
     "\n"
     "Options:\n"
     "  -h, --help         Show this help and exit.\n"
     "  --version          Show the version and exit.\n"
     "  --key-file <path>  Use the whole content of the file <path>, byte for byte,\n"
     "                     as the key.\n"
     "  --bytes            Read and write raw 8-bit Windows-1252 text instead of\n"
     "                     UTF-8.\n"
     "\n"
     "Exit status: 0 on success; 1 when the input is no code text, or one\n"
     "that cannot be decoded with the key; 2 for any other error.\n"},
    {CliVersion, Any, "cli.version", "vlmax-cli {1}\n"},
    {CliInvalidShort, Any, "cli.invalid-short", "invalid option -- '{1}'. Try 'vlmax-cli --help'."},
    {CliUnrecognized, Any, "cli.unrecognized", "unrecognized option '{1}'. Try 'vlmax-cli --help'."},
    {CliNoArgumentAllowed, Any, "cli.no-argument-allowed",
     "option '{1}' doesn't allow an argument. Try 'vlmax-cli --help'."},
    {CliArgumentRequired, Any, "cli.argument-required",
     "option '{1}' requires an argument. Try 'vlmax-cli --help'."},
    {CliMissingCommand, Any, "cli.missing-command",
     "missing command: encode or decode. Try 'vlmax-cli --help'."},
    {CliUnknownCommand, Any, "cli.unknown-command",
     "unknown command '{1}': encode or decode. Try 'vlmax-cli --help'."},
    {CliExtraOperand, Any, "cli.extra-operand", "extra operand '{1}'. Try 'vlmax-cli --help'."},
    {CliPrompt, Any, "cli.prompt", "Key: "},
    {CliCannotOpenKeyFile, Any, "cli.cannot-open-key-file", "cannot open key file '{1}': {2}"},
    {CliCannotReadKeyFile, Any, "cli.cannot-read-key-file", "cannot read key file '{1}': {2}"},
    {CliEmptyKeyFile, Any, "cli.empty-key-file", "key file '{1}' is empty"},
    {CliTypedKeyTooLong, Any, "cli.typed-key-too-long",
     "the key typed on the terminal is longer than the {1} MiB ({2} bytes) a key may hold"},
    {CliNoKey, Any, "cli.no-key", "no key: give --key-file PATH, or type the key on a terminal ({1})"},
    {CliOpenTty, Any, "cli.terminal.open-tty", "cannot open /dev/tty: {1}"},
    {CliUseTerminal, Any, "cli.terminal.use", "cannot use the terminal: {1}"},
    {CliWriteTerminal, Any, "cli.terminal.write", "cannot write to the terminal: {1}"},
    {CliReadTerminal, Any, "cli.terminal.read", "cannot read from the terminal: {1}"},
    {CliOpenConsoleInput, Any, "cli.console.open-input", "cannot open the console (CONIN$): {1}"},
    {CliOpenConsoleOutput, Any, "cli.console.open-output", "cannot open the console (CONOUT$): {1}"},
    {CliUseConsole, Any, "cli.console.use", "cannot use the console: {1}"},
    {CliReadConsole, Any, "cli.console.read", "cannot read from the console: {1}"},
    {CliTypedKeyNotUtf8, Any, "cli.typed-key-not-utf8",
     "the key typed on the terminal is not valid UTF-8 (at column {1})"},
    {CliTypedKeyWithoutByte, Any, "cli.typed-key-without-byte",
     "the key typed on the terminal holds a character that has no Windows-1252 byte (at column {1})"},
    {CliTypedKeyEmpty, Any, "cli.typed-key-empty", "the key typed on the terminal is empty"},
    {CliCannotRead, Any, "cli.cannot-read", "cannot read standard input: {1}"},
    {CliChangedWhileRead, Any, "cli.changed-while-read",
     "Changed while it was read: its size, time or content is not what it was when it was checked"},
    {CliInputNotUtf8, Any, "cli.input-not-utf8",
     "standard input is not UTF-8: {1} (use --bytes for 8-bit text)"},
    {CliInputWithoutByte, Any, "cli.input-without-byte",
     "standard input holds {1}, a character that has no Windows-1252 byte"},
    {CliNoCodeText, Any, "cli.no-code-text",
     "no code text in the input: neither a code letter nor the tag 'VLMax'"},
    {CliCannotDecode, Any, "cli.cannot-decode",
     "the code text cannot be decoded with this key (a wrong key, or a letter lost or added on the way)"},
    {CliTooLongToHold, Any, "cli.too-long-to-hold",
     "standard input is longer than the {1} MiB ({2} bytes) that can be kept in memory here until all of it "
     "has been checked: give it as a regular file instead (< FILE), which is read a piece at a time"},
    {CliCannotKeepInFile, Any, "cli.cannot-keep-in-file",
     "cannot keep standard input in a temporary file in '{1}': {2}"},
    {CliCannotWrite, Any, "cli.cannot-write", "cannot write standard output: {1}"},
    {CliCannotTakeBackBytes, Any, "cli.cannot-take-back-bytes",
     "cannot cut standard output back to where it ended before: {1}; its last {2} bytes are an unfinished "
     "result"},
    {CliCannotTakeBackEnd, Any, "cli.cannot-take-back-end",
     "cannot cut standard output back to where it ended before: {1}; its end is an unfinished result"},
    {CliNoMemory, Any, "cli.no-memory", "not enough memory for this input"},
    {CliTooLongInput, Any, "cli.too-long-input", "this input is too long"},
    {CliCannotFinish, Any, "cli.cannot-finish", "cannot convert standard input: {1}"},
    {CliUnexpectedFailure, Any, "cli.unexpected-failure", "cannot finish: an unexpected failure"},
};

// Every id has its text: one for any program, or one for each desktop.
constexpr bool Has(TextId id, Variant variant) {
  // A plain scan is enough, since the calls from EveryTextOnce run in the compiler and cost the
  // program nothing. The match is exact, without the fallback that TextOf makes: Has(ExitButton,
  // Linux) is false, although TextOf finds the Any text "Exit" for a Linux program.
  for (const CatalogueEntry& entry : Entries) {
    // Both parts must match in the same row. KeyFolder has rows for Windows, Linux and Web, so
    // asking for it with Any gives false, and EveryTextOnce then has to ask for the two desktops.
    if (entry.id == id && entry.variant == variant) return true;
  }
  // An id without a row ends here as well, which is how a newly added id that was given no text
  // comes to light.
  return false;
}
// Checks the table in two passes: first each pair of rows for a repeated key or a repeated id and
// variant, then each id for a text that TextOf can fall back on. The first breach ends it with
// false, without saying which row it was. The pairs grow with the square of the rows, so twice the
// rows mean about four times the comparisons, and compilers limit how many steps a constant
// expression may take.
constexpr bool EveryTextOnce() {
  for (std::size_t i = 0; i < std::size(Entries); ++i) {
    // Stopping below i compares each pair once and no row with itself; a row compared with itself
    // would count as its own duplicate and fail the check. For i = 3 the rows 0, 1 and 2 are
    // looked at, and for i = 0 none.
    for (std::size_t j = 0; j < i; ++j) {
      // Keys must differ over the whole table, not just within one id, so a variant needs a key of
      // its own: the two rows of ExitButton are "form1.command1" and "form1.command1.web". A row
      // copied to make a new variant fails here until its key is changed.
      if (Entries[i].key == Entries[j].key) return false;
      // The same id may come again with another variant, as CodingExit does with Any and Web; only
      // the pair must be unique. With two equal pairs TextOf would silently hide one text: it
      // returns the first matching Web row, but of two Any rows, or two rows for this system, it
      // keeps the last.
      if (Entries[i].id == Entries[j].id && Entries[i].variant == Entries[j].variant) return false;
    }
  }
  // C++ has no way to list the members of an enum, so the loop counts from 0 up to and including
  // CliUnexpectedFailure. This holds only while that id is the last in TextId and the values run
  // without gaps. An id placed after it would not be checked, and a number skipped in between
  // would have no row and fail the check. A new id therefore goes before it, or the bound moves
  // along.
  for (std::size_t id = 0; id <= static_cast<std::size_t>(CliUnexpectedFailure); ++id) {
    const auto text = static_cast<TextId>(id);
    // A row for Any is enough by itself; without one, both desktops need their own. KeyFolder
    // passes the second way. An id with rows for Web and Windows alone would fail, because a Linux
    // program would find nothing to show. A Web row never counts, since the desktop edition passes
    // over it. Both desktops are asked for in every build, so a Windows build also stops on a
    // missing Linux text.
    if (!Has(text, Any) && !(Has(text, Linux) && Has(text, Windows))) return false;
  }
  // What has been shown concerns ids, variants and keys only. The words are not looked at, so
  // whoever edits one variant has to compare its numbered places with those of the others by hand.
  // A row for one desktop beside an Any row is allowed, and TextOf then prefers the desktop's row.
  return true;
}
// A breach stops the build, so no program starts with an incomplete table. TextOf relies on this:
// it follows its last pointer without a test. The message names no row; the usual places to look
// are an id added without a text and a row copied with its old key.
static_assert(EveryTextOnce(),
              "every text once, for any program or for each desktop, under a key of its own");

// The desktop program this build makes: the web page's module shows the
// Windows program's texts where the page has no variant.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr Variant ThisSystem = Windows;
#else
// Every target other than Windows and Emscripten gets the Linux texts. The system is fixed while
// compiling, whereas the edition is an argument of each call, so one build can give both the
// desktop's and the web page's words. The value is never Any or Web, which keeps the two pointers
// in TextOf on different rows.
constexpr Variant ThisSystem = Linux;
#endif

}  // namespace

// Gives a view of the whole table without copying it; the array lives as long as the program, so
// the span stays valid. All variants are in it, whatever the system or edition, so a caller meets
// some ids more than once and has to tell the rows apart by variant or key.
std::span<const CatalogueEntry> Catalogue() { return Entries; }

// Picks the most particular text: the Web row if the web edition is asked for, else the row for
// this system, else the Any row. ExitButton gives "Clear" for Edition::Web and "Exit" for
// Edition::Desktop. The words come back as they stand in the table, with places such as {1} still
// to be filled, and as a view of text that lasts as long as the program.
std::string_view TextOf(TextId id, Edition edition) {
  // The candidates are kept apart while the loop runs, because a better row can follow a weaker
  // one: the Any row of KeyEditor stands before its Web row, and returning at the first match
  // would give the web page the desktop's words.
  const CatalogueEntry* any = nullptr;
  const CatalogueEntry* system = nullptr;
  for (const CatalogueEntry& entry : Entries) {
    // The scan goes on to the end of the table even after rows of this id have been seen, so the
    // variants of an id need not stand next to each other.
    if (entry.id != id) continue;
    // Only this row may end the search early, since nothing takes precedence over it. For the
    // desktop edition the same row also fails the two tests below and is passed over.
    if (entry.variant == Web && edition == Edition::Web) return entry.english;
    // A row for the other desktop matches no test and drops out. In a Linux program KeyFolder's
    // Windows row is skipped and its Linux row, the one with the place {1}, is kept.
    if (entry.variant == ThisSystem) system = &entry;
    if (entry.variant == Any) any = &entry;
  }
  // The system's row goes first, so an Any row is used only where there is none. For KeyFolder any
  // is still null here and system is set; for NoKey it is the other way round. EveryTextOnce makes
  // sure that one of them is set for each id it counts, which is why there is no test for null.
  // The id must be a real TextId: a number cast from outside its range would match no row and
  // leave both null.
  return (system != nullptr ? system : any)->english;
}

// The choice of row is left to TextOf, so the two forms cannot differ in their words. The table's
// text is read as UTF-8, and a character outside ASCII must be stored that way. Places like {1}
// and the CR LF of the notices come through as the same characters. Each call converts anew and
// returns a string that the caller owns, unlike the view from TextOf.
std::u16string Utf16TextOf(TextId id, Edition edition) { return Utf8ToUtf16(TextOf(id, edition)); }

}  // namespace vlmax
