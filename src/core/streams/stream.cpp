// cStream's text and direction forms, built on the two primitives.
#include "quorblet/byte_stream.h"

// Turns strings and direction vectors into bytes and back. Strings travel with their terminating
// zero, and a direction travels as one byte, an index into g_vDirections. ReadString returns 1 at
// a terminator or a full destination, and 0 when a read fails, with the text ended in each case.
int cStream::ReadString(char* destination, int size)
{
    for (int length = 0;; ++length)
    {
        // With size 4, three characters are stored and the rest stays unread in the stream. A size
        // of zero or less sets no limit.
        if (size > 0 && length == size - 1)
        {
            destination[length] = 0;
            return 1;
        }
        char c;
        if (!InternalRead(1, &c))
        {
            destination[length] = 0;
            return 0;
        }
        destination[length] = c;
        if (c == 0) return 1;
    }
}

int cStream::WriteString(const char* text, int)
{
    int length = 0;
    while (text[length])
        ++length;
    return InternalWrite(length + 1, text);
}

int cStream::WriteDirection(const tVect3& direction)
{
    int best = 0;
    if (direction != nullVect)
    {
        // Starting at zero means a direction with no positive dot product keeps index 0, as the
        // null vector does.
        float bestDot = 0.0f;
        for (int i = 0; i < DIRECTION_COUNT; ++i)
        {
            const float dot = Dot(direction, g_vDirections[i]);
            if (dot > bestDot)
            {
                bestDot = dot;
                best = i;
            }
        }
    }
    return WriteByte(static_cast<uint8_t>(best));
}

void cStream::ReadDirection(tVect3& direction)
{
    const int index = ReadByte(0);
    direction = index < DIRECTION_COUNT ? g_vDirections[index] : nullVect;
}
