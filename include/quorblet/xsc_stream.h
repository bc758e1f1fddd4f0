// Reading and writing ".xsc" streams. The reader checks each chunk against its own size and the
// stream's end before it uses a count, length or index; a stream that fails a check is rejected
// as a whole with one logged reason (channel 31) and the output left empty. The writer gives the
// bytes the compiler writes: 8-byte headers, every chunk 4-byte aligned (the compiler's INFO
// always lands there).
#pragma once

#include "quorblet/xsc_format.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Parses a whole stream. The end of the stream where a chunk header would begin ends it; an
// unknown kind, a short chunk, a chunk whose payload does not fill its size exactly, a text over
// its limit or a count the chunk cannot hold rejects it.
bool XscRead(const uint8_t* data, size_t size, tXscProject& project);

// Appends one chunk to the stream: padding to a multiple of 4, header, payload.
void XscWriteChunk(std::vector<uint8_t>& stream, const tXscChunk& chunk);
std::vector<uint8_t> XscWrite(const tXscProject& project);
