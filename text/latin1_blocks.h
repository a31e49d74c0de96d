// Latin-1 text (U+0000 to U+007F and U+00A0 to U+00FF, every code letter
// among them, with the few other characters of Windows-1252 taken one at a
// time) between UTF-8 and the program's 8-bit Text in blocks, with the
// CPU's vector unit (SSSE3, or AVX2 or AVX-512 where the CPU has it, on
// x86-64). The character-by-character loops of text/convert.cpp and
// text/windows1252.cpp call these and go on where they stop; elsewhere, or in a build without
// vector code (cipher/vectors.h), they do nothing.
#pragma once

#include <cstddef>

namespace vlmax::detail {

// Converts UTF-8 from in[0] (the start of a character) in blocks (64 bytes
// with AVX-512, 32 with AVX2, both taking the other characters of
// Windows-1252 on the way, else 16) while it holds only such characters; out moves on past what it
// wrote (never more than it read). Returns how many bytes were read, and in
// lastStart where the last character read starts. Stops, without reading
// it, before the first character that is anything else, or in the last
// bytes of the input, for the caller to deal with.
std::size_t Latin1FromUtf8(const unsigned char* in, std::size_t n, char*& out, std::size_t& lastStart);

// How many bytes from in[0] (the start of a character) Latin1FromUtf8's
// blocks of 32 or 64 bytes would take, found with the same tests without
// writing anything: well-formed characters of Windows-1252 only. Stops
// where those blocks stop; 0 on a CPU without AVX2.
std::size_t Windows1252InUtf8(const unsigned char* in, std::size_t n);

// Writes Text bytes from in as UTF-8 in blocks (32 bytes with AVX2 or
// AVX-512, which take bytes 80 to 9F on the way, else 16 or 8, which stop
// before the first of them); out moves on past what it wrote, and needs
// room for MostUtf8(n) + 16 bytes (text/windows1252.h). Returns how many
// bytes were read.
std::size_t Latin1ToUtf8(const unsigned char* in, std::size_t n, char*& out);

}  // namespace vlmax::detail
