// Recording the microphone into a sound file: format, length limit and the free-space stop.
#include "CaptureTestSupport.h"
#include "TestSupport.h"

#include "recording/VLDAudioFileWriter.h"
#include "recording/VLDVoiceRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vld::test;

namespace {

// The microphone is declared before the recorder, so it is built first and destroyed last, and the
// recorder never holds a microphone that has already gone; the temporary folder is removed after
// each test.
class VoiceRecorderTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("q1_voice.m4a")); }

    QTemporaryDir folder;
    FakeMicrophone microphone;
    VLDVoiceRecorder recorder {microphone};
};

TEST_F(VoiceRecorderTest, WritesAacAt22050HzMonoIntoAnM4aFile)
{
    // The second argument is the length limit in seconds; record sets the microphone's sample
    // rate, which is checked next.
    ASSERT_TRUE(recorder.record(path(), 30));
    EXPECT_EQ(microphone.sampleRate, 22050);
    // feed takes seconds of sound, so 2.5 here must show up as 2.5 recorded seconds and, after
    // stop, as a file lasting about 2.5 seconds.
    ASSERT_TRUE(microphone.feed(2.5));
    EXPECT_NEAR(recorder.recordedSeconds(), 2.5, 0.01);
    EXPECT_GT(recorder.averagePower(), -20.0);
    ASSERT_TRUE(recorder.stop());
    EXPECT_FALSE(microphone.running);

    const MediaFacts facts = probeMedia(path());
    ASSERT_TRUE(facts.readable);
    EXPECT_TRUE(facts.formatName.contains(u"m4a"));
    EXPECT_EQ(facts.codec, u"aac");
    EXPECT_EQ(facts.sampleRate, 22050);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_NEAR(facts.duration, 2.5, 0.1);
    EXPECT_NEAR(VLDAudioFileWriter::mediaDurationSeconds(path()), 2.5, 0.1);
}

TEST_F(VoiceRecorderTest, StopsByItselfAtTheLengthLimitWithWhatFits)
{
    // The limit is 1.5 seconds and 4 seconds are fed; the recorder must stop exactly once, with
    // LengthLimit as the reason and true as the second value, and the file keeps the first 1.5
    // seconds.
    QSignalSpy stopped(&recorder, &VLDVoiceRecorder::stoppedByItself);
    ASSERT_TRUE(recorder.record(path(), 1.5));
    microphone.feed(4);
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped.at(0).at(0).value<VLDVoiceRecorder::StopReason>(), VLDVoiceRecorder::StopReason::LengthLimit);
    EXPECT_TRUE(stopped.at(0).at(1).toBool());
    EXPECT_FALSE(microphone.running);
    EXPECT_NEAR(probeMedia(path()).duration, 1.5, 0.1);
    EXPECT_TRUE(recorder.stop()) << "stopping a take that ended by itself keeps it";
}

TEST_F(VoiceRecorderTest, StopsWhenTheVolumeRunsLowAndKeepsTheTake)
{
    // Free space starts at twice the minimum and then drops one byte below it, so the first 1.2
    // seconds go through and the low-space stop comes during the second 1.2 seconds; more than 1.5
    // seconds are kept in total.
    qint64 free = VLDVoiceRecorder::kMinimumFreeBytes * 2;
    recorder.freeSpace = [&](const QString &) { return free; };
    QSignalSpy stopped(&recorder, &VLDVoiceRecorder::stoppedByItself);
    ASSERT_TRUE(recorder.record(path(), 30));
    microphone.feed(1.2);
    EXPECT_TRUE(stopped.isEmpty());
    free = VLDVoiceRecorder::kMinimumFreeBytes - 1;
    microphone.feed(1.2);
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped.at(0).at(0).value<VLDVoiceRecorder::StopReason>(), VLDVoiceRecorder::StopReason::LowSpace);
    EXPECT_GT(probeMedia(path()).duration, 1.5);
}

TEST_F(VoiceRecorderTest, RefusesToStartWithoutInputOrSpaceAndLeavesNoFile)
{
    // Two separate refusals are tested: the microphone will not open, then the free space is one
    // byte short; neither may leave a file behind.
    microphone.opens = false;
    EXPECT_FALSE(recorder.record(path(), 30));
    microphone.opens = true;
    recorder.freeSpace = [](const QString &) { return VLDVoiceRecorder::kMinimumFreeBytes - 1; };
    EXPECT_FALSE(recorder.record(path(), 30));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(VoiceRecorderTest, DiscardAndEmptyTakesLeaveNoFile)
{
    ASSERT_TRUE(recorder.record(path(), 30));
    microphone.feed(1);
    recorder.discard();
    EXPECT_FALSE(QFile::exists(path()));

    // A take stopped before any sound arrives makes stop return false and leaves no file.
    ASSERT_TRUE(recorder.record(path(), 30));
    EXPECT_FALSE(recorder.stop());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(VoiceRecorderTest, ReplacesAnOlderTakeOfTheSameName)
{
    // The old file is not a sound file, so an AAC codec reported afterwards shows that it was
    // replaced rather than appended to.
    QFile old(path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a sound file");
    old.close();
    ASSERT_TRUE(recorder.record(path(), 30));
    microphone.feed(1);
    ASSERT_TRUE(recorder.stop());
    EXPECT_EQ(probeMedia(path()).codec, u"aac");
}

} // namespace
