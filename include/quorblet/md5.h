// MD5 message digest (RFC 1321) with the reference interface: MD5Init, any number of MD5Update
// calls, then MD5Final, which writes the 16-byte digest and clears the context.
#pragma once

struct tMD5_CTX
{
    unsigned int state[4];    // A, B, C, D
    unsigned int count[2];    // message length in bits, low word first
    unsigned char buffer[64]; // input not yet digested
};

void MD5Init(tMD5_CTX* context);
void MD5Update(tMD5_CTX* context, const unsigned char* input, unsigned int length);
void MD5Final(unsigned char digest[16], tMD5_CTX* context);
