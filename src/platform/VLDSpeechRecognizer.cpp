/*
 * Offline US English recognition with pocketsphinx on a dedicated worker thread. start, append and
 * stop run on the recogniser's thread and post jobs to the worker context, so the jobs run one
 * after another in the order posted. The decoder is built on the worker at the first start and
 * kept across recognitions until releaseResources deletes it and quits the thread; a later start
 * runs the thread again. Results go back to the recogniser's thread as partialResult or
 * finalResult, with stopped after the last words of a recognition. m_decoder is touched only by
 * worker jobs, m_running and m_sampleRate only on the recogniser's thread.
 */
#include "VLDSpeechRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVector>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

// start refuses input slower than this, so resampling here never has to add samples.
constexpr int kModelSampleRate = 16000;

// "en-US", "en_us" and "EN" match; "en-GB" does not.
bool isUsEnglish(const QString &locale)
{
    const QString name = QString(locale).replace(QLatin1Char('-'), QLatin1Char('_'));
    return name.compare(QLatin1String("en_US"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

/** Linear interpolation to the models' rate; speech needs nothing finer. */
QVector<int16> resample(const QByteArray &pcm, int fromRate, double &position)
{
    // The bytes are read as native 16-bit samples; an odd trailing byte is dropped (7 bytes give 3
    // samples).
    const auto *input = reinterpret_cast<const int16 *>(pcm.constData());
    const qsizetype count = pcm.size() / qsizetype(sizeof(int16));
    QVector<int16> output;
    // At the models' rate the samples are copied as they are and `position` is left alone.
    if (fromRate == kModelSampleRate) {
        output = QVector<int16>(input, input + count);
        return output;
    }
    const double step = double(fromRate) / kModelSampleRate;
    // `position` carries the fraction into the next buffer, so that joins add no click.
    for (; position < count - 1; position += step) {
        const qsizetype index = qsizetype(position);
        const double fraction = position - double(index);
        // Between two neighbours: at position 2.5 with input[2] = 100 and input[3] = 200 the
        // output is 150.
        output.append(int16(input[index] * (1.0 - fraction) + input[index + 1] * fraction));
    }
    // `position` is made relative to the next buffer: at 48 000 Hz the step is 3, so 480 samples
    // give positions 0…477 (160 outputs), the loop ends at 480 and 480 − 480 leaves 0.
    position -= double(count);
    return output;
}

} // namespace

/** The pocketsphinx decoder of one recognition; lives on the recogniser's worker thread. */
class VLDSphinxDecoder
{
public:
    explicit VLDSphinxDecoder(const QString &models)
    {
        // Turns off the library's own log output.
        err_set_logfp(nullptr);
        const QByteArray hmm = QDir(models).filePath(QStringLiteral("en-us/en-us")).toLocal8Bit();
        const QByteArray lm = QDir(models).filePath(QStringLiteral("en-us/en-us.lm.bin")).toLocal8Bit();
        const QByteArray dict = QDir(models).filePath(QStringLiteral("en-us/cmudict-en-us.dict")).toLocal8Bit();
        // A null config leaves the decoder unbuilt, so isReady is false when the models or the
        // arguments cannot be read.
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                               "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
        if (m_config)
            m_decoder = ps_init(m_config);
    }
    ~VLDSphinxDecoder()
    {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
    }
    bool isReady() const { return m_decoder; }

    /** Decodes `samples`; a pause after speech ends the stretch and returns its words in `final`. */
    QString process(const QVector<int16> &samples, QString &final)
    {
        // A stretch starts with the first chunk after the previous one ended.
        if (!m_inUtterance) {
            ps_start_utt(m_decoder);
            m_inUtterance = true;
            m_heardSpeech = false;
        }
        ps_process_raw(m_decoder, samples.constData(), size_t(samples.size()), FALSE, FALSE);
        const bool speaking = ps_get_in_speech(m_decoder);
        if (speaking)
            m_heardSpeech = true;
        // Silence before any speech keeps the stretch open; only a pause after speech ends it, and
        // then the partial is empty and the next chunk opens a new stretch.
        if (m_heardSpeech && !speaking) {
            final = endUtterance();
            return {};
        }
        return hypothesis();
    }
    /** Ends the stretch under way and returns its words. */
    QString endUtterance()
    {
        // Calling it again without new samples gives an empty string.
        if (!m_inUtterance)
            return {};
        ps_end_utt(m_decoder);
        m_inUtterance = false;
        return hypothesis();
    }

private:
    QString hypothesis() const
    {
        int32 score = 0;
        const char *text = ps_get_hyp(m_decoder, &score);
        // No hypothesis yet gives an empty string.
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    cmd_ln_t *m_config = nullptr;
    ps_decoder_t *m_decoder = nullptr;
    bool m_inUtterance = false;
    bool m_heardSpeech = false;
};

VLDDesktopSpeechRecognizer::VLDDesktopSpeechRecognizer()
{
    // The context has no parent so it can move to the worker; queued jobs aimed at it run there.
    m_thread.setObjectName(QStringLiteral("VLDSpeechRecognizer"));
    m_thread.start();
    m_workerContext = new QObject;
    m_workerContext->moveToThread(&m_thread);
}

VLDDesktopSpeechRecognizer::~VLDDesktopSpeechRecognizer()
{
    // The release job quits the thread, and wait blocks until it has run, so the decoder is
    // deleted on the worker before the context goes.
    if (!m_released)
        releaseResources();
    m_thread.wait();
    delete m_workerContext;
}

void VLDDesktopSpeechRecognizer::releaseResources()
{
    if (m_released)
        return;
    // stop() queues its job before the release job, so the final words are taken while the decoder
    // still exists.
    stop();
    m_released = true;
    // After the last words of a recognition under way have been handed over.
    onWorker([this] {
        delete m_decoder;
        m_decoder = nullptr;
        m_modelsLoaded = false;
        QThread::currentThread()->quit();
    });
}

QString VLDDesktopSpeechRecognizer::modelDirectory()
{
    const QString configured = qEnvironmentVariable("VLD_SPEECH_MODEL_DIR");
    // The environment variable, when set, replaces the model directory fixed at build.
    return configured.isEmpty() ? QStringLiteral(VLD_POCKETSPHINX_MODEL_DIR) : configured;
}

bool VLDDesktopSpeechRecognizer::supportsLocale(const QString &locale) const
{
    // Only the language model file is checked; the acoustic model and dictionary are found out
    // when the decoder loads.
    return isUsEnglish(locale) && QFileInfo::exists(QDir(modelDirectory()).filePath(QStringLiteral("en-us/en-us.lm.bin")));
}

void VLDDesktopSpeechRecognizer::requestAccess(AccessHandler done)
{
    // Speech stays on the computer: there is nobody to ask.
    QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
}

void VLDDesktopSpeechRecognizer::onWorker(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_workerContext, std::move(job), Qt::QueuedConnection);
}

bool VLDDesktopSpeechRecognizer::start(const QString &locale, int sampleRate)
{
    // For example 8000 Hz is refused, as are a second start while running and a locale other than
    // US English.
    if (m_running || !supportsLocale(locale) || sampleRate < kModelSampleRate)
        return false;
    if (m_released) {
        // The release job may still be quitting the thread; it must finish before the thread can
        // start again.
        m_thread.wait();
        m_thread.start();
        m_released = false;
    }
    m_running = true;
    m_sampleRate = sampleRate;
    const QString models = modelDirectory();
    // The decoder is reused across recognitions, so a changed model directory takes effect only
    // after releaseResources.
    onWorker([this, models] {
        if (!m_decoder) {
            m_decoder = new VLDSphinxDecoder(models);
            m_modelsLoaded = m_decoder->isReady();
        }
    });
    // Each recognition gets a fresh position; jobs still queued from the previous one keep their
    // own.
    m_resamplePosition = std::make_shared<double>(0.0);
    return true;
}

void VLDDesktopSpeechRecognizer::append(const QByteArray &pcm)
{
    if (!m_running)
        return;
    const int rate = m_sampleRate;
    // Rate and position are captured by value so the job reads no field that the recogniser's
    // thread may change.
    std::shared_ptr<double> position = m_resamplePosition;
    onWorker([this, pcm, rate, position] {
        // The build job from start is always queued ahead, so the decoder exists; when its models
        // failed to load the chunk is dropped and no result follows.
        if (!m_decoder->isReady())
            return;
        QString final;
        const QString partial = m_decoder->process(resample(pcm, rate, *position), final);
        // Final words take precedence over the partial; when both are empty nothing is emitted.
        QMetaObject::invokeMethod(this, [this, partial, final] {
            if (!final.isEmpty())
                emit finalResult(final);
            else if (!partial.isEmpty())
                emit partialResult(partial);
        }, Qt::QueuedConnection);
    });
}

void VLDDesktopSpeechRecognizer::stop()
{
    if (!m_running)
        return;
    // Appends after this are ignored, but jobs already queued still run and may emit results
    // before stopped.
    m_running = false;
    onWorker([this] {
        // With no models loaded there are no final words, and stopped is still emitted.
        const QString final = m_decoder->isReady() ? m_decoder->endUtterance() : QString();
        QMetaObject::invokeMethod(this, [this, final] {
            if (!final.isEmpty())
                emit finalResult(final);
            // Every earlier job posted its results before this job ran, so stopped comes after all
            // of them.
            emit stopped();
        }, Qt::QueuedConnection);
    });
}
