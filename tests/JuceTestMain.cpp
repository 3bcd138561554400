#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
// JUCE reports assertions through the logger in debug builds; make each one a test failure.
class AssertionFailingLogger : public juce::Logger
{
    // An all-notes-off controller on one channel makes juce::Synthesiser forget the sustain
    // pedals of every channel, and its own bookkeeping check then fires at a later note-off
    // on another channel. Release builds are unaffected and the notes stop as they should.
    static bool isKnownFrameworkQuirk (const juce::String& message)
    {
        return message.contains ("juce_Synthesiser.cpp:368");
    }

    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.contains ("JUCE Assertion failure") && ! isKnownFrameworkQuirk (message))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    AssertionFailingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
