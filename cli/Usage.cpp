/*
 * Holds the help texts and joins them into the one asked for. Each is a raw string literal, so its
 * line breaks, blanks and backslashes reach the terminal exactly as typed, and the two characters
 * that close a literal must not occur inside its text. Ranges, defaults and exit codes are typed
 * in as words and nothing ties them to the code that applies them, so a change there has to be
 * repeated here. The exception is the decoder list, which is fetched at run time and put after the
 * decode text.
 */
#include "cli/CliOptions.h"
#include "decoders/DecoderHelp.h"

namespace cli {

namespace {

// The text for no command at all, and the only one that lists the exit codes of all commands
// together. The flash and decode texts give their own meanings again, so a changed code may need
// editing in two places. Code 3, for instance, is a silent device here but an avrdude stopped by
// the time-out under flash.
const char* const Program = R"(Usage: wavebrook-cli COMMAND [OPTION]...
Drives the Wavebrook measurement device (logic analyzer and SPI communicator) on a
serial port from scripts, with the same bytes the Wavebrook window sends for the same
settings.

Commands:
  ports      list COM1 to COM9, the device each names and whether it is there
  capture    arm one capture (or several) and write it to a file
  spi        set up SPI and make one transfer (or several); print the answers
  flash      write Wavebrook's firmware to an ATmega2560 board with avrdude
  decode     decode a capture file with the window's decoders

Settings the command line leaves out come from the window's settings file, read and
never written: wavebrook.INI beside a wavebrook program in this program's folder,
else $XDG_CONFIG_HOME/wavebrook/wavebrook.INI (~/.config/wavebrook/wavebrook.INI);
--ini PATH names another.

Exit codes: 0 done; 1 bad usage; 2 the port cannot be opened or set; 3 nothing came
within the time-out; 4 the line hung up; 5 avrdude could not be run or failed (flash);
6 the capture file cannot be read (decode).

  --help     show this text (COMMAND --help: the command's options)
  --version  show the version
)";

// The options capture and spi have in common, kept once so that the two texts cannot differ. It
// opens with a line break because it is put straight after a text that already ends its last line,
// which leaves one blank line between the two. It is not added to the flash text, whose time-out
// covers avrdude's whole run and defaults to 60 seconds instead of 10.
const char* const Line = R"(
Port and line (default: the settings file's):
  --port COMn|PATH      COM1..COM9 (as the window names them) or a device path
  --baud RATE           1200 9600 19200 36600 38400 57600 115200 128000
  --parity P            none, odd, even or mark
  --stop-bits N         1 or 2
  --data-bits N         5..8
  --timeout SECONDS     how long to wait for the device (default 10)
  --ini PATH            the settings file to take defaults from
  --quiet               print nothing but errors
  --help                show this text
)";

// Stands without the shared line options, since --ini is the only setting it offers. The
// tab-separated fields are a promise to scripts, so their order matters as much as their wording.
const char* const Ports = R"(Usage: wavebrook-cli ports [--ini PATH]
Lists COM1 to COM9: the device each resolves to (the settings file's "Ports" section,
else the system's serial devices in order), whether it exists, and its description, as
the window's settings dialog shows them. One line a port, fields separated by tabs.

  --ini PATH    the settings file whose "Ports" section to read
  --help        show this text
)";

// Two rules here are easier to see with numbers. With -o run.vcd --captures 3 the files are
// run-001.vcd, run-002.vcd and run-003.vcd. For --stats, take rising edges at samples 100 and 200
// in the first capture: a rising edge at 130 in a later capture counts for the first, one at 170
// for the second, and one at 150 for neither, being exactly half way. No other edge is numbered,
// as the first capture sets the list.
const char* const Capture = R"(Usage: wavebrook-cli capture [OPTION]... -o FILE
Arms one capture ("Set All" with repeat off), waits for it and writes it to FILE. A
capture counts only when it holds the samples asked for; the file is written through a
temporary file, so a file that is there is whole. It names the channels as the settings
file's "Channels" section does, as the window's files do (CH1, CH2, ... where a channel
has no name; hex names none); an entry the window would leave out is left out here too,
and standard error says so unless --quiet.

  -o FILE               the file; - writes to standard output (VCD unless --format)
  --format F            vcd, csv, hex or sr (default: from FILE's extension); hex is
                        one line a sample, the byte as two upper-case hexadecimal
                        digits; sr a sigrok session, which PulseView opens
  --samples N           1..3000
  --sample-time T       5us..999us, 1ms..999ms or 1s..10s
  --trigger T           none, rising or falling
  --trigger-channel N   1..16
  --channels N          write channels 1..N (1..16)
  --captures N          N captures with repeat triggering, written as FILE-001.EXT,
                        FILE-002.EXT, ...; then "Set" with repeat off stops the device
  --decode DECODER[:KEY=VALUE...]
                        decode each capture as it is written and print its items as
                        decode's text does (repeatable; see wavebrook-cli decode --help
                        for the decoders and their keys); needs -o FILE, not -
  --stats CHANNEL       then print, for each edge of the first capture on CHANNEL
                        (1..16), where it fell across the captures: the nearest edge
                        of its direction closer than half the way to its neighbours
                        of that direction, in how many captures, earliest, latest,
                        mean and standard deviation, and for the pulse it starts the
                        width's min, mean and max; in seconds (samples without a time
                        base); not with -o -
  --stats-format F      text (default; a line an edge) or json (an object a line)
)";

// The count's default depends on the other options, so the order given under --count matters. As
// an example, --text "$$A$0D" stands for three bytes, 24 41 0D, and --hex "9F 00 00 00" for four.
// The text itself contains characters outside ASCII, so this source has to stay in UTF-8 for them
// to show properly.
const char* const Spi = R"(Usage: wavebrook-cli spi [OPTION]...
Sends one SPI setup, then the transfer, and prints the device's answer: upper-case
hexadecimal bytes separated by blanks, one line a transfer.

  --mode M              master or slave
  --polarity P          active-low or active-high
  --phase P             first or second (edge)
  --bit-order B         msb or lsb (first)
  --clock-divider D     4, 16, 64, 128, 2, 8, 32 or 64D (the clock-rate list's items)
  --count N             bytes a transfer (1..1499); default: the settings file's, else
                        with --text the bytes the text stands for, else 1
  --text TEXT           the bytes as the SPI tab's transfer text: "$$" is a "$", "$"
                        and two hexadecimal digits a byte, any other character itself;
                        TEXT is read as UTF-8 and each character sent as its Latin-1
                        byte ("é" is E9; "€" and others past U+00FF are refused; text
                        that is not UTF-8 goes byte for byte); a line break (LF, CR or
                        CR LF) is sent as CR LF
  --hex "9F 00 00 00"   the bytes in hexadecimal; sets the count unless --count does
  --repeat N            N transfers (default 1)
  --interval MS         milliseconds between transfers (default 0)
  --chars               print the answers as the SPI tab's character mode shows them:
                        one after another, 0 as ".", control bytes as their Unicode
                        pictures (tab kept), CR LF a line end, bytes 80..FF as Latin-1
                        characters in UTF-8
)";

// Lists its own --port, --timeout and --ini because their meaning or default differs from the
// shared ones. The avrdude command shown has to agree with what AvrdudeArguments builds, and the
// default firmware paths with DefaultFirmwareFile.
const char* const Flash = R"(Usage: wavebrook-cli flash [--port PORT] [--hex FILE] [OPTION]...
Writes Wavebrook's firmware to an ATmega2560 board (an Arduino Mega 2560 or a clone)
through its bootloader, running
  avrdude -p m2560 -c wiring -P PORT -b 115200 -D -U flash:w:FILE:i
and showing avrdude's progress. The port is checked first (avrdude would wait forever on
one that is not there) and avrdude's run is bounded by --timeout.

  --port COMn|PATH      the board's port; default: the one board found by the USB ids
                        of the genuine boards (2341:0010, 2341:0042, 2A03:0010,
                        2A03:0042); a clone's USB bridge (CH340, CP210x, FTDI) is not
                        recognised, so give its port
  --hex FILE            the firmware (Intel hex); default: the installed
                        /usr/share/wavebrook/firmware/wavebrook-mega2560.hex, or the
                        build tree's firmware/wavebrook-mega2560.hex for a copy run
                        from there
  --timeout SECONDS     how long avrdude may take in all (default 60)
  --ini PATH            the settings file whose "Ports" section names COMn
  --quiet               no line of our own before avrdude's
  --help                show this text

Exit codes: 0 written; 1 bad usage or no firmware file; 2 no such port, not yours, in
use by another program, or no board (or several) found; 3 avrdude did not finish within
the time-out and was stopped; 5 avrdude could not be run or failed.
)";

// In the -P example the parts with "=" are settings of spi, while spiflash, having none, names the
// decoder stacked on it. The last line is a heading with nothing under it: the list is added by
// Usage, so new text belongs above that heading.
const char* const Decode = R"(Usage: wavebrook-cli decode FILE -P DECODER[:KEY=VALUE...]... [--format F]
                            [--period stamps|unit]
Decodes a capture file the window opens (VCD or a sigrok session) with the
window's decoders and writes their items to standard output.

  -P DECODER[:KEY=VALUE...]
                        a decoder and its settings, by the keys of the window's
                        "Decoders" section (channels 1..8, 0 none; ":" or "," between
                        them); a stacked decoder follows the one it reads:
                        -P spi:Clock=3,Mosi=4,Select=5,spiflash. Repeatable: each -P
                        is a decoder of its own, numbered as the window numbers them
  --format F            text (default; a line per item: its samples, the row and the
                        item), csv (the window's "Save decoded..." file) or json (a JSON
                        object per item, one a line)
  --period stamps|unit  a VCD's sample period: the largest step all its time stamps
                        are multiples of (default; exact for Wavebrook's own files), or
                        one of its declared time units ($timescale)
  --help                show this text

Exit codes: 0 decoded (a decoder that refuses says why in the output); 1 bad usage, an
unknown decoder or key (the valid ones are named); 6 the file cannot be read.

Decoders and their keys:
)";

}  // namespace

// Returns a fresh string that the caller prints as it is. The switch has no default, so a compiler
// that warns about unhandled enumerators can point out a new command; until it gets a case, its
// help is the general text.
std::string Usage(Command command) {
  switch (command) {
    case Command::Ports: return Ports;
    // One side must be made a std::string first, as two character pointers cannot be added.
    case Command::Capture: return std::string(Capture) + Line;
    case Command::Spi: return std::string(Spi) + Line;
    case Command::Flash: return Flash;
    case Command::Decode: return Decode + decoders::DecodersHelp();
    case Command::None: break;
  }
  return Program;
}

}  // namespace cli
