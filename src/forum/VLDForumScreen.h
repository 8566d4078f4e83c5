#pragma once

#include "VLDExport.h"
#include "sdk/VLDJson.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

/**
 * What the forum's screens tell each other. Every member is optional; a screen calls those its
 * owner set. Records travel whole: the receiver replaces its copy.
 */
struct VLDForumDelegate
{
    std::function<void(const Json &section)> didCreateNewSection;
    std::function<void(const Json &section)> didUpdatSection;
    std::function<void(const Json &post)> didCreateNewPost;
    std::function<void(const Json &post)> didDeletePost;
    std::function<void(const Json &post)> didUpdatePost;
    std::function<void(const Json &participant)> didCreateForumProfile;
    std::function<void(const Json &comment, const QList<QImage> &images)> didCreatedNewComment;
    std::function<void(const Json &post)> didUpdateExistingPost;
};

/**
 * A forum screen: a navigation bar (buttons on the left, a title, buttons on the right) over the
 * screen's content. A host shows a screen with `present()`, which covers its window with the
 * screen and a navigation stack; screens open further screens by pushing them onto the stack
 * they are in (with a back button) or by presenting them over it.
 */
class VLD_EXPORT VLDForumScreen : public QWidget
{
    Q_OBJECT
public:
    explicit VLDForumScreen(QWidget *parent = nullptr);

    /**
     * Covers `window` (by default the key window) with this screen, on a navigation stack of its
     * own, until the screen is dismissed. Without a window the screen is deleted.
     */
    void present(QWidget *window = nullptr);
    /** Shows `screen` on top of this one in the navigation stack it is in, with a back button. */
    void pushScreen(VLDForumScreen *screen);
    /** Presents `screen` over the window this screen is in. */
    void presentScreen(VLDForumScreen *screen);
    /** Closes the screen: back to the screen under it when pushed, otherwise its whole stack. */
    void dismiss();

    QString title() const;

protected:
    /** Content goes here. */
    QVBoxLayout *contentLayout() const { return m_content; }
    void setTitle(const QString &title, bool large = false);
    /** A picture beside the title (the post's author). */
    void setTitleAccessory(QWidget *accessory);
    void addLeftButton(QToolButton *button);
    void addRightButton(QWidget *button);
    /** The system close button on the left, dismissing the screen. */
    QToolButton *addCloseButton();
    /** Colours the screen and its bar for the current appearance. */
    void applyAppearance(const QColor &background);
    void resizeEvent(QResizeEvent *event) override;

private:
    void addBackButton();
    /** The title in the bar while it fits between the buttons, below the bar when it does not. */
    void placeTitle();

    QWidget *m_bar;
    QWidget *m_titleBox;
    QWidget *m_titleAccessory = nullptr;
    bool m_titleLarge = false;
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
    QHBoxLayout *m_titleRow;
    QLabel *m_title;
    QLabel *m_largeTitle;
    QVBoxLayout *m_content;
};
