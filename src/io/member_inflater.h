// cMemberInflater: the inflate side of an archive or zip member.
#pragma once

#include <cstdint>
#include <zlib.h>

class cFile;

// Inflates a member's stored bytes, taken from its source file through a 128 KB input buffer
// and never beyond the member's stored size, into the caller's buffer. A request interrupted
// by a "not ready" source (-1) continues, when repeated with the same buffer, after the bytes
// it had already produced. A damaged stream ends a read early with what it produced.
class cMemberInflater
{
public:
    struct tReports
    {
        void (*noInput)();                             // the stored bytes ran out
        void (*failed)(int code, const char* message); // zlib refused the data
    };

    cMemberInflater(int windowBits, alloc_func alloc, free_func release, const tReports& reports)
        : m_nWindowBits(windowBits), m_alloc(alloc), m_free(release), m_reports(reports)
    {
    }
    ~cMemberInflater();
    cMemberInflater(const cMemberInflater&) = delete;
    cMemberInflater& operator=(const cMemberInflater&) = delete;

    // (Re)starts the stream at the member's first stored byte; opaque goes to the allocators.
    bool Start(void* opaque);
    // False when zlib reports the stream damaged as it ends.
    bool End();
    bool Ready() const { return m_bReady; }
    void TakeInputBuffer();
    void GiveInputBufferBack();

    // Up to size bytes of output for the member position given (the caller's raw position);
    // -1 when the source is not ready.
    int64_t Read(cFile& source, int64_t storedSize, unsigned char* buffer, int64_t size, int64_t position);

private:
    int64_t RefillInput(cFile& source, int64_t storedSize);

    z_stream m_stream{};
    bool m_bReady = false;
    unsigned char* m_pInput = nullptr;
    int64_t m_nStoredRead = 0;
    int m_nWindowBits;
    alloc_func m_alloc;
    free_func m_free;
    tReports m_reports;
};
