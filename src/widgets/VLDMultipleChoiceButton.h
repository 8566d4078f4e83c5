#pragma once

#include <QAbstractButton>
#include <QColor>

class QLabel;
class QVBoxLayout;
class VLDAnimatedSelectionBox;
class VLDRoundedImageView;

/**
 * One choice of a choice question: its selection mark, an optional picture and its text on a
 * rounded card. Selected, the card takes the base background and a blue border one point wider
 * than its own; deselected, the secondary background and its own border.
 */
class VLDMultipleChoiceButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kPictureSide = 120;

    VLDMultipleChoiceButton(const QString &text, bool allowMultipleSelection, QWidget *parent = nullptr);

    /** Shows the picture at `url` above the text; a tap on it selects the choice as the card does. */
    void setPicture(const QString &url, const QString &assetId = {});
    /** Sets the state and moves the mark; `feedback` plays a light tap. */
    void selected(bool isSelected, bool animate, bool feedback);
    bool isSelected() const { return m_isSelected; }
    QString choiceText() const;

    QLabel *label;
    VLDRoundedImageView *choiceImage = nullptr;
    QString imageObjectId; ///< the image asset's id (image choices)
    bool allowMultipleSelection;
    QColor borderColor;
    int borderWidth = 1;
    int cornerRadius = 6;
    VLDAnimatedSelectionBox *box;

signals:
    /** The picture was tapped. */
    void didPressChoiceButton(VLDMultipleChoiceButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    bool m_isSelected = false;
};
