#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tiny standard MIDI file writer for the end-to-end tests: format 0, one track,
// 120 bpm, events placed at times in seconds. Channels count from 1.
class MidiFileWriter
{
public:
    static constexpr int ticksPerQuarter = 960;
    static constexpr int ticksPerSecond = 2 * ticksPerQuarter; // at 120 bpm

    void noteOn (double seconds, int note, int velocity = 100, int channel = 1);
    void noteOff (double seconds, int note, int channel = 1);
    /** A note-on at `start` and its note-off at `end`. */
    void note (double start, double end, int note, int channel = 1);
    void controller (double seconds, int number, int value, int channel = 1);
    /** value 0 … 16383, centre 8192. */
    void pitchBend (double seconds, int value, int channel = 1);
    void channelPressure (double seconds, int value, int channel = 1);

    /** The whole file: header, tempo, the events in time order (stable), end of track. */
    std::vector<std::uint8_t> bytes() const;

    /** Writes the file; false if it cannot be written. */
    bool write (const std::string& path) const;

private:
    struct Event
    {
        long tick;
        std::vector<std::uint8_t> data;
    };

    void add (double seconds, std::vector<std::uint8_t> data);

    std::vector<Event> events;
};
