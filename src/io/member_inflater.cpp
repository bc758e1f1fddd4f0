/*
 * Start opens a zlib stream, and Read feeds it stored bytes through RefillInput until the request
 * is filled, the data ends or zlib fails. Read yields nothing unless Start has succeeded and
 * TakeInputBuffer has supplied a buffer. The stream's own running totals carry progress from one
 * call to the next.
 */
#include "io/member_inflater.h"

#include "io/file_constants.h"
#include "io/static_buffers.h"
#include "io/zlib_inflate.h"
#include "quorblet/file.h"

#include <algorithm>

namespace
{
// zlib counts output room in 32 bits.
constexpr int64_t kMaxInflateStep = 1 << 30;
} // namespace

cMemberInflater::~cMemberInflater()
{
    End();
    GiveInputBufferBack();
}

bool cMemberInflater::Start(void* opaque)
{
    // Ending first releases the state of a stream still open. The source is not moved here;
    // refills read on from where it stands.
    End();
    m_nStoredRead = 0;
    m_bReady = io::InflateInit(m_stream, m_nWindowBits, m_alloc, m_free, opaque);
    return m_bReady;
}

bool cMemberInflater::End()
{
    // A stream that was not started ends successfully without calling zlib.
    const bool ended = !m_bReady || inflateEnd(&m_stream) == Z_OK;
    m_bReady = false;
    return ended;
}

void cMemberInflater::TakeInputBuffer()
{
    if (!m_pInput) m_pInput = InflateInputBuffers().Take(io::kCacheSize);
}

void cMemberInflater::GiveInputBufferBack()
{
    InflateInputBuffers().GiveBack(m_pInput);
    m_pInput = nullptr;
}

int64_t cMemberInflater::RefillInput(cFile& source, int64_t storedSize)
{
    // For 200000 stored bytes and the 128 KB buffer, the first refill asks for 131072 and the
    // second for 68928.
    const int64_t wanted = std::min<int64_t>(storedSize - m_nStoredRead, io::kCacheSize);
    const int64_t got = wanted > 0 ? source.Read(m_pInput, wanted) : 0;
    if (got > 0)
    {
        m_nStoredRead += got;
        m_stream.next_in = m_pInput;
        m_stream.avail_in = static_cast<uInt>(got);
    }
    return got;
}

int64_t cMemberInflater::Read(cFile& source, int64_t storedSize, unsigned char* buffer, int64_t size,
                              int64_t position)
{
    if (!m_bReady || !m_pInput || size <= 0) return 0;
    // If the caller is at 1000 and total_out is 1300, an interrupted call left 300 bytes in the
    // buffer, so output resumes at offset 300. A difference outside the request counts as none.
    int64_t pending = static_cast<int64_t>(m_stream.total_out) - position;
    if (pending < 0 || pending > size) pending = 0;
    const uLong start = m_stream.total_out;
    const auto produced = [&] { return pending + static_cast<int64_t>(m_stream.total_out - start); };
    bool lastRound = false;
    while (produced() < size && !lastRound)
    {
        if (m_stream.avail_in == 0)
        {
            const int64_t got = RefillInput(source, storedSize);
            if (got < 0) return -1;
            if (got == 0)
            {
                m_reports.noInput();
                // One more round runs without new input, since zlib may still hold output in its
                // window.
                lastRound = true;
            }
        }
        m_stream.next_out = buffer + produced();
        m_stream.avail_out = static_cast<uInt>(std::min(size - produced(), kMaxInflateStep));
        const uLong inBefore = m_stream.total_in, outBefore = m_stream.total_out;
        // Finishing lets zlib skip its window when the member completes in this call; a call
        // that does not complete goes on as if no flush had been asked for.
        const int result = inflate(&m_stream, Z_FINISH);
        if (result == Z_STREAM_END) break;
        const bool stuck =
            m_stream.total_in == inBefore && m_stream.total_out == outBefore && m_stream.avail_in > 0;
        // Z_BUF_ERROR is normal while input or room merely ran out, but not in the last round. A
        // call that moves neither total with input left would otherwise loop forever.
        if (stuck || (result != Z_OK && !(result == Z_BUF_ERROR && !lastRound)))
        {
            m_reports.failed(result, m_stream.msg ? m_stream.msg : "");
            break;
        }
    }
    return produced();
}
