#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class VLDSphinxDecoder;

/**
 * Speech to text while recording. The caller starts a recognition for a locale, hands it the
 * same 16-bit mono PCM it records, and receives the words: `partialResult` with the text of the
 * current stretch of speech as it grows, `finalResult` once a stretch ends (a pause, or stop()).
 * Results arrive on the thread that started the recognition. A host with a recogniser of its
 * own installs it through VLDCaptureDevices::setSpeechRecognizer.
 */
class VLDSpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    using AccessHandler = std::function<void(bool granted)>;

    /** Whether speech in `locale` ("en_US") can be recognised here. */
    virtual bool supportsLocale(const QString &locale) const = 0;
    /** Asks to send speech to the recogniser; `done` follows on the main thread, never before this returns. */
    virtual void requestAccess(AccessHandler done) = 0;
    /** Begins recognising speech in `locale` sampled at `sampleRate`; false when it cannot. */
    virtual bool start(const QString &locale, int sampleRate) = 0;
    virtual void append(const QByteArray &pcm) = 0;
    /** Ends the recognition; the last stretch's `finalResult` (when it had words) arrives before `stopped`. */
    virtual void stop() = 0;
    /**
     * Frees what recognition keeps between takes (models, threads) until the next start(); the
     * recording screen calls it when it closes. A recognition under way is stopped first.
     */
    virtual void releaseResources() {}

signals:
    void partialResult(const QString &text);
    void finalResult(const QString &text);
    void stopped();
};

/**
 * Recognition with the speech models installed on the computer (pocketsphinx, US English only),
 * decoded on a thread of its own so that recording never waits for it. Speech is resampled to
 * the 16 kHz the models expect.
 */
class VLDDesktopSpeechRecognizer final : public VLDSpeechRecognizer
{
    Q_OBJECT
public:
    VLDDesktopSpeechRecognizer();
    ~VLDDesktopSpeechRecognizer() override;

    bool supportsLocale(const QString &locale) const override;
    void requestAccess(AccessHandler done) override;
    bool start(const QString &locale, int sampleRate) override;
    void append(const QByteArray &pcm) override;
    void stop() override;
    /** Unloads the models and ends the decoding thread; the next start() loads them again. */
    void releaseResources() override;
    /** Whether the models are loaded. */
    bool holdsModels() const { return m_modelsLoaded.load(); }

    /** Where the models are: the installed ones unless VLD_SPEECH_MODEL_DIR names another folder. */
    static QString modelDirectory();

private:
    void onWorker(std::function<void()> job);

    QThread m_thread;
    /** releaseResources() ended the thread: the next start() starts it again. */
    bool m_released = false;
    std::atomic<bool> m_modelsLoaded {false};
    QObject *m_workerContext = nullptr;
    /** Used only on the worker thread. */
    VLDSphinxDecoder *m_decoder = nullptr;
    int m_sampleRate = 16000;
    /** Where resampling stands in the input, carried from one buffer to the next. */
    std::shared_ptr<double> m_resamplePosition;
    bool m_running = false;
};
