/*
 * Writes and reads WAV files as whole byte strings. writeWav emits a fixed 44-byte header (RIFF, a
 * 16-byte fmt chunk, a data chunk) followed by interleaved little-endian samples, as 16-bit PCM or
 * 32-bit float. readWav walks every chunk, keeps the last fmt and data chunks, accepts only those
 * two sample formats (also inside an extensible fmt), and de-interleaves into per-channel float
 * vectors. Read failures report a reason through the optional error string.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Bytes are written little-endian by hand, independent of the host's byte order.
void put16 (std::string& out, uint16_t v)
{
    out.push_back (static_cast<char> (v & 0xff));
    out.push_back (static_cast<char> (v >> 8));
}

void put32 (std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}

uint16_t get16 (const unsigned char* p) { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }
// The top byte is widened before the 24-bit shift so that it never shifts into a signed int's sign
// bit.
uint32_t get32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t> (p[3]) << 24); }

bool fail (std::string* error, const char* reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

constexpr uint16_t formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;
} // namespace

bool writeWav (const std::string& path, const WavData& data, WavFormat format)
{
    const auto channels = static_cast<uint32_t> (data.numChannels());
    const auto frames = static_cast<uint32_t> (data.numFrames());

    // Channels whose length differs from numFrames make the call return false before anything is
    // written.
    for (const auto& channel : data.channels)
        if (channel.size() != frames)
            return false;

    const uint32_t bytesPerSample = format == WavFormat::pcm16 ? 2 : 4;
    const uint32_t dataBytes = frames * channels * bytesPerSample;

    std::string out;
    out += "RIFF";
    // RIFF size counts everything after its first 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8
    // for the data header, plus the samples.
    put32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32 (out, 16);
    put16 (out, format == WavFormat::pcm16 ? formatPcm : formatFloat);
    put16 (out, static_cast<uint16_t> (channels));
    put32 (out, static_cast<uint32_t> (data.sampleRate));
    // Byte rate, then block align (bytes per frame), then bits per sample.
    put32 (out, static_cast<uint32_t> (data.sampleRate) * channels * bytesPerSample);
    put16 (out, static_cast<uint16_t> (channels * bytesPerSample));
    put16 (out, static_cast<uint16_t> (bytesPerSample * 8));
    out += "data";
    put32 (out, dataBytes);

    for (uint32_t i = 0; i < frames; ++i)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float sample = data.channels[c][i];
            if (format == WavFormat::pcm16)
            {
                const float clipped = std::max (-1.0f, std::min (1.0f, sample));
                // Samples are clipped to ±1 and scaled by 32767, so 1.0 writes 32767, which
                // readWav returns as 32767/32768.
                put16 (out, static_cast<uint16_t> (static_cast<int16_t> (std::lround (clipped * 32767.0f))));
            }
            else
            {
                uint32_t bits = 0;
                // Copies the float's bit pattern into an integer so that put32 can emit it byte by
                // byte.
                std::memcpy (&bits, &sample, sizeof bits);
                put32 (out, bits);
            }
        }
    }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.data(), static_cast<std::streamsize> (out.size()));
    // The stream's state reports a failure either to open or to write.
    return static_cast<bool> (file);
}

bool readWav (const std::string& path, WavData& data, std::string* error)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return fail (error, "cannot open file");

    const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    const size_t size = bytes.size();

    // A RIFF WAVE file has "RIFF" at byte 0, its size at byte 4 and "WAVE" at byte 8; the chunks
    // start at byte 12.
    if (size < 12 || std::memcmp (p, "RIFF", 4) != 0 || std::memcmp (p + 8, "WAVE", 4) != 0)
        return fail (error, "not a RIFF WAVE file");

    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        const uint32_t chunkSize = get32 (p + pos + 4);
        const unsigned char* body = p + pos + 8;
        // The chunk size is clamped to the bytes actually present, so a truncated data chunk
        // yields the frames it holds.
        const size_t available = std::min<size_t> (chunkSize, size - pos - 8);

        if (std::memcmp (p + pos, "fmt ", 4) == 0 && available >= 16)
        {
            format = get16 (body);
            channels = get16 (body + 2);
            rate = get32 (body + 4);
            bits = get16 (body + 14);
            if (format == formatExtensible && available >= 26)
                format = get16 (body + 24);   // the sub-format GUID starts with the plain format code
        }
        else if (std::memcmp (p + pos, "data", 4) == 0)
        {
            samples = body;
            sampleBytes = available;
        }

        // Chunk bodies are padded to even length, so an odd size skips one extra byte.
        pos += 8 + static_cast<size_t> (chunkSize) + (chunkSize & 1u);
    }

    // Without a fmt chunk the channel count and rate stay 0, which also rejects a fmt chunk
    // declaring zero of either.
    if (channels == 0 || rate == 0 || samples == nullptr)
        return fail (error, "missing fmt or data chunk");

    const bool pcm16 = format == formatPcm && bits == 16;
    const bool float32 = format == formatFloat && bits == 32;
    if (! pcm16 && ! float32)
        return fail (error, "only 16-bit PCM and 32-bit float are supported");

    const size_t frameBytes = static_cast<size_t> (channels) * (bits / 8);
    // A trailing partial frame is dropped.
    const size_t frames = sampleBytes / frameBytes;

    data.sampleRate = static_cast<int> (rate);
    // Any earlier contents of `data` are replaced.
    data.channels.assign (channels, std::vector<float> (frames));

    for (size_t i = 0; i < frames; ++i)
    {
        for (size_t c = 0; c < channels; ++c)
        {
            const unsigned char* s = samples + i * frameBytes + c * (bits / 8);
            if (pcm16)
            {
                // Dividing by 32768 maps −32768 to exactly −1.
                data.channels[c][i] = static_cast<float> (static_cast<int16_t> (get16 (s))) / 32768.0f;
            }
            else
            {
                const uint32_t raw = get32 (s);
                float value = 0.0f;
                std::memcpy (&value, &raw, sizeof value);
                data.channels[c][i] = value;
            }
        }
    }

    return true;
}
