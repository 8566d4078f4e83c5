#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

/**
 * The backdrop of a popup: covers the key window, dims or blurs what is under it, and holds
 * the card (content view and optional buttons) centred on it. Found again by its tag.
 *
 * Card size, on every layout pass: width = window width x 4/5 in portrait or x 3/5 in
 * landscape, at most 340 on a phone-sized window and 540 on a tablet-sized one; height = the
 * content's height at that width (insets included) plus the button row, at most three
 * quarters of the window's height (the content then scrolls).
 */
class PopupBase : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTag = 123456789;

    enum class Backdrop { Dimmed, BlurredLight, BlurredDark };

    PopupBase(QWidget *window, Backdrop backdrop, qreal baseInset);

    QWidget *contentView() const { return m_contentView; }
    /** The card. */
    QWidget *contentContainer() const;
    int widthConstraint() const;
    int heightConstraint() const;
    bool hasButtonsStack() const { return m_hasButtonsStack; }
    qreal baseInset() const { return m_baseInset; }
    Backdrop backdrop() const { return m_backdrop; }

    /** Puts `view` in the card (the popup owns it from now on); the previous content is deleted. */
    void setContentView(QWidget *view);
    /** The row below the content; `twoButtons` tells a button stack from a single button. */
    void setButtonRow(QWidget *row, bool twoButtons);
    /** The card's colour; a transparent colour draws no card at all. */
    void setCardColor(const QColor &color);
    void setDismissOnBackgroundTap(bool dismiss) { m_dismissOnTap = dismiss; }
    void setBlurredBackdrop(const QImage &blurred) { m_blurred = blurred; }
    void layoutCard();

signals:
    void backgroundTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Card;

    Backdrop m_backdrop;
    qreal m_baseInset;
    Card *m_card = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_insetHolder = nullptr;
    QPointer<QWidget> m_contentView;
    QWidget *m_buttonRow = nullptr;
    bool m_hasButtonsStack = false;
    bool m_dismissOnTap = false;
    bool m_pressedOnBackdrop = false;
    QImage m_blurred;
};

/**
 * Shows one modal card at a time over the key window. Showing a card closes the one that is
 * up and any alert. The card owns its content view and deletes it when it closes.
 */
class VLDPopupManager : public QObject
{
    Q_OBJECT
public:
    using Block = std::function<void()>;

    /** The general form that every other variant fills in. */
    struct Options
    {
        /** Blur what is under the card (dimmed instead when the user reduces transparency). */
        bool hasBackGround = false;
        bool dismissOnBackgroundTap = false;
        /** One button: `customSingleButtonText` or "OK"; it runs `confirmBlock` or closes the card. Wins over a stack. */
        bool hasSingleButton = false;
        QString customSingleButtonText;
        /** Content edge to edge instead of 20 inside the card. */
        bool zeroLayoutMargin = false;
        /** Cancel on the left, confirm on the right; a button shows only when its text is not empty. */
        bool hasButtonStack = false;
        QString cancelText;
        Block cancelBlock;
        QString confirmButtonText;
        Block confirmBlock;
    };

    static VLDPopupManager &shared();

    void showPopupWithContentView(QWidget *contentView, const Options &options);
    /** No buttons, on the theme's card colour. */
    void showSimplePopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap);
    /** No buttons and no card: the content draws its own surface. */
    void showSimpleClearPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap);
    /** One button with the text; it closes the card. */
    void showPopupWithContentView(QWidget *contentView, const QString &singleButtonText, bool blurredBackground,
                                  bool dismissOnBackgroundTap);
    /** One button with the text; it runs `buttonBlock` (or closes the card without one). */
    void showPopupWithContentView(QWidget *contentView, const QString &singleButtonText, Block buttonBlock,
                                  bool blurredBackground, bool dismissOnBackgroundTap);
    /** "Cancel" and "Confirm"; a missing block closes the card. */
    void showPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap,
                                  Block cancelBlock, Block confirmBlock);
    /** "Cancel" and the given confirm text; a missing block closes the card. */
    void showPopupWithContentView(QWidget *contentView, bool blurredBackground, bool dismissOnBackgroundTap,
                                  Block cancelBlock, const QString &confirmButtonText, Block confirmBlock);

    /** Replaces the content of the card that is up and lays it out again. */
    void updateContentView(QWidget *contentView);
    /** Closes the card that is up (fading out within 0.1 s). */
    static void dismissPopupView();

    PopupBase *container() const { return m_container; }
    /** The card colour override of the card that is up: transparent for the clear variant, invalid otherwise. */
    QColor forcedBgColor() const { return m_forcedBgColor; }

private:
    VLDPopupManager() = default;
    void onCancel();
    void onConfirm();
    /** A light tap, then the button's block, or closing the card when it has none. */
    static void runButton(Block block);
    QWidget *makeButtonRow(const Options &options, bool &twoButtons);

    Block m_cancelBlock;
    Block m_confirmBlock;
    QPointer<PopupBase> m_container;
    QColor m_forcedBgColor;
    QColor m_nextCardColor;
};
