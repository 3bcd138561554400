/*
 * Builds a one-track MIDI file in memory from timed channel events. Each helper turns its
 * arguments into status and data bytes and stores them with a tick computed from seconds. bytes()
 * sorts the events by tick and writes delta-times between them, after a tempo event and before the
 * end-of-track event. It then wraps the track in a header chunk, and write saves the result.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace
{
// Data bytes hold 7 bits, so out-of-range values are clamped to 0 … 127 rather than wrapped.
std::uint8_t dataByte (int value) { return static_cast<std::uint8_t> (std::clamp (value, 0, 127)); }
// The kind fills the high nibble and channels 1 … 16 become 0 … 15 in the low nibble: a note-on on
// channel 10 is 0x99.
std::uint8_t status (int kind, int channel) { return static_cast<std::uint8_t> (kind | (std::clamp (channel, 1, 16) - 1)); }

// Variable-length quantity: 7 bits per byte, most significant group first, high bit set on all but
// the last byte; 200 becomes 0x81 0x48.
void putVariableLength (std::vector<std::uint8_t>& out, unsigned long value)
{
    std::uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = static_cast<std::uint8_t> (value & 0x7f);
        value >>= 7;
    } while (value > 0 && count < 5);

    while (count > 0)
    {
        --count;
        out.push_back (static_cast<std::uint8_t> (groups[count] | (count > 0 ? 0x80 : 0)));
    }
}

void put32 (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<std::uint8_t> ((value >> shift) & 0xff));
}
} // namespace

void MidiFileWriter::add (double seconds, std::vector<std::uint8_t> data)
{
    // Times before zero are pinned to tick 0.
    const long tick = std::max (0L, std::lround (seconds * ticksPerSecond));
    events.push_back ({ tick, std::move (data) });
}

void MidiFileWriter::noteOn (double seconds, int note, int velocity, int channel)
{
    add (seconds, { status (0x90, channel), dataByte (note), dataByte (velocity) });
}

void MidiFileWriter::noteOff (double seconds, int note, int channel)
{
    // Note-off always carries release velocity 0.
    add (seconds, { status (0x80, channel), dataByte (note), 0 });
}

void MidiFileWriter::note (double start, double end, int note, int channel)
{
    noteOn (start, note, 100, channel);
    noteOff (end, note, channel);
}

void MidiFileWriter::controller (double seconds, int number, int value, int channel)
{
    add (seconds, { status (0xb0, channel), dataByte (number), dataByte (value) });
}

void MidiFileWriter::pitchBend (double seconds, int value, int channel)
{
    // 14-bit value sent low 7 bits first; the centre 8192 gives 0x00, 0x40.
    const int v = std::clamp (value, 0, 16383);
    add (seconds, { status (0xe0, channel), dataByte (v & 0x7f), dataByte (v >> 7) });
}

void MidiFileWriter::channelPressure (double seconds, int value, int channel)
{
    add (seconds, { status (0xd0, channel), dataByte (value) });
}

std::vector<std::uint8_t> MidiFileWriter::bytes() const
{
    auto ordered = events;
    // A stable sort keeps events on the same tick in the order they were added, so a note-off and
    // note-on at one instant stay in that order.
    std::stable_sort (ordered.begin(), ordered.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });

    std::vector<std::uint8_t> track;
    // Tempo: 500000 microseconds per quarter note, 120 bpm.
    track.insert (track.end(), { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 });
    long previous = 0;
    for (const auto& event : ordered)
    {
        // Events store absolute ticks; the file wants the gap since the previous event.
        putVariableLength (track, static_cast<unsigned long> (event.tick - previous));
        track.insert (track.end(), event.data.begin(), event.data.end());
        previous = event.tick;
    }
    track.insert (track.end(), { 0x00, 0xff, 0x2f, 0x00 });

    // Header chunk of length 6: format 0, one track, and ticksPerQuarter as the division,
    // big-endian.
    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                     static_cast<std::uint8_t> (ticksPerQuarter >> 8),
                                     static_cast<std::uint8_t> (ticksPerQuarter & 0xff),
                                     'M', 'T', 'r', 'k' };
    put32 (file, static_cast<std::uint32_t> (track.size()));
    file.insert (file.end(), track.begin(), track.end());
    return file;
}

bool MidiFileWriter::write (const std::string& path) const
{
    const auto data = bytes();
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (data.data()), static_cast<std::streamsize> (data.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool> (out);
}
