// CRC_Block: the engine's 16-bit checksum of a byte block (used to compare paths cheaply).
#pragma once

// CRC-16/CCITT-FALSE: polynomial 0x1021, register starting at 0xFFFF, bytes fed most significant
// bit first, no reflection, no final XOR. The check value of "123456789" is 0x29B1.
constexpr unsigned short CRC_INITIAL_VALUE = 0xFFFF;

// One byte through the register; start from CRC_INITIAL_VALUE.
unsigned short CRC_Byte(unsigned short crc, unsigned char byte);

// The CRC of a whole block; a length of 0 (or less) gives CRC_INITIAL_VALUE.
unsigned short CRC_Block(const void* data, int length);
