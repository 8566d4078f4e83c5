/*
 * Builds the SDK's named pictures as vector paths on a 24-unit grid and paints them into icons,
 * pixmaps and labels. Each entry of kPictures pairs a name with a function that returns a
 * QPainterPath, plus an optional fixed colour, and find looks a name up in that table. drawPicture
 * scales the grid to the target rectangle and fills the path with no pen, using the fixed colour
 * or the tint. PictureEngine wraps an entry as a QIconEngine, and VLDImages::pixmap renders
 * through a temporary engine. PictureKeeper redraws a label's pixmap whenever the label's device
 * pixel ratio changes.
 */
#include "VLDImages.h"

#include "VLDSurveyColor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// Every picture is drawn on a 24 x 24 grid and scaled to the size asked for.
constexpr qreal kGrid = 24.0;
// Default stroke width in grid units. Every picture is filled, never outlined with a pen, so lines
// are first turned into areas this wide.
constexpr qreal kLine = 2.0;

// Turns a centre line into a fillable outline with round caps and joins. simplified() merges the
// overlapping pieces into one area, so the result can be united with or subtracted from other
// shapes.
QPainterPath stroked(const QPainterPath &line, qreal width = kLine)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// Callers pass at least one point. The first point starts the path with moveTo and each later
// point adds a straight segment, so the path stays open unless the last point repeats the first.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    return path;
}

QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A circle's outline kLine wide. For example, radius 9.5 gives a band from 8.5 to 10.5 units out
// from the centre.
QPainterPath ring(QPointF centre, qreal radius) { return stroked(circle(centre, radius)); }

QPainterPath checkmark() { return stroked(polyline({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}})); }
QPainterPath xmark(qreal inset) { return stroked(polyline({{inset, inset}, {kGrid - inset, kGrid - inset}})) .united(stroked(polyline({{kGrid - inset, inset}, {inset, kGrid - inset}}))); }
QPainterPath chevronRight() { return stroked(polyline({{9, 5}, {16, 12}, {9, 19}}), 2.4); }
QPainterPath chevronLeft() { return stroked(polyline({{15, 5}, {8, 12}, {15, 19}}), 2.4); }
// The shaft runs along y = 12 from `from` to `to`, and the head's arms reach 6 units back and 6 up
// or down. For example, arrowRight(7.5, 16.5) puts the arms' ends at x = 10.5, inside the ring's
// 9.5 radius.
QPainterPath arrowRight(qreal from = 4, qreal to = 20) { return stroked(polyline({{from, 12}, {to, 12}})).united(stroked(polyline({{to - 6, 6}, {to, 12}, {to - 6, 18}}))); }
QPainterPath arrowLeft() { return stroked(polyline({{20, 12}, {4, 12}})).united(stroked(polyline({{10, 6}, {4, 12}, {10, 18}}))); }

// Two cubic lobes meet at (12, 6.5) and close at the tip (12, 21). The control points mirror about
// x = 12, so the shape is symmetric.
QPainterPath heart()
{
    QPainterPath path;
    path.moveTo(12, 21);
    path.cubicTo(5, 16, 2, 12.5, 2, 8.5);
    path.cubicTo(2, 5.5, 4.5, 3.5, 7, 3.5);
    path.cubicTo(9, 3.5, 11, 4.7, 12, 6.5);
    path.cubicTo(13, 4.7, 15, 3.5, 17, 3.5);
    path.cubicTo(19.5, 3.5, 22, 5.5, 22, 8.5);
    path.cubicTo(22, 12.5, 19, 16, 12, 21);
    path.closeSubpath();
    return path;
}

QPainterPath star()
{
    QPainterPath path;
    // Ten vertices, 36° (π/5) apart, alternate between an outer radius of 10.5 and an inner radius
    // of 4.6. Point 0 sits straight up at angle -π/2, at (12, 12.8 - 10.5) = (12, 2.3).
    for (int point = 0; point < 10; ++point) {
        const qreal radius = point % 2 == 0 ? 10.5 : 4.6;
        const qreal angle = -M_PI / 2 + point * M_PI / 5;
        const QPointF at(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
        if (point == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

QPainterPath trash(bool filled)
{
    QPainterPath lid = stroked(polyline({{3.5, 6}, {20.5, 6}})).united(stroked(polyline({{9, 6}, {9.5, 3}, {14.5, 3}, {15, 6}}), 1.6));
    QPainterPath can;
    can.moveTo(5.5, 8);
    can.lineTo(18.5, 8);
    can.lineTo(17.3, 20);
    can.quadTo(17.1, 21.5, 15.6, 21.5);
    can.lineTo(8.4, 21.5);
    can.quadTo(6.9, 21.5, 6.7, 20);
    can.closeSubpath();
    QPainterPath slats = stroked(polyline({{9.8, 11}, {10.2, 18.5}}), 1.5).united(stroked(polyline({{14.2, 11}, {13.8, 18.5}}), 1.5));
    // The filled can has its slats cut out as holes. The outlined can is stroked 1.8 wide instead,
    // and its slats are added as strokes.
    if (filled)
        return lid.united(can.subtracted(slats));
    return lid.united(stroked(can, 1.8)).united(slats);
}

QPainterPath bubble()
{
    QPainterPath path = roundedRect({2.5, 3.5, 19, 14}, 4);
    path.moveTo(6.5, 16);
    path.lineTo(5.5, 21.5);
    path.lineTo(11.5, 16.5);
    path.closeSubpath();
    // Merges the tail triangle with the rounded body so they fill as one area before the two text
    // lines are cut out.
    path = path.simplified();
    const QPainterPath lines = stroked(polyline({{7, 8.3}, {17, 8.3}}), 1.6).united(stroked(polyline({{7, 12.3}, {14, 12.3}}), 1.6));
    return path.subtracted(lines);
}

QPainterPath photo()
{
    const QPainterPath frame = roundedRect({2, 4, 20, 16}, 3);
    QPainterPath mountains;
    mountains.moveTo(4, 18);
    mountains.lineTo(9.5, 11);
    mountains.lineTo(13, 15);
    mountains.lineTo(15.5, 12.5);
    mountains.lineTo(20, 18);
    mountains.closeSubpath();
    // The hills and the sun are subtracted, so they show through the frame as holes rather than as
    // filled shapes.
    return frame.subtracted(mountains.united(circle({16, 8.5}, 1.8)));
}

QPainterPath reply()
{
    QPainterPath path;
    path.moveTo(2, 11);
    path.lineTo(10, 3.5);
    path.lineTo(10, 7.5);
    path.cubicTo(17, 7.5, 22, 11, 22, 20);
    path.cubicTo(19.5, 15.5, 16, 14, 10, 14);
    path.lineTo(10, 18.5);
    path.closeSubpath();
    return path;
}

QPainterPath turnDownRight()
{
    // A vertical stem, then a quadratic bend from (5, 11) to (10, 16), then a horizontal run
    // ending in the arrow head at (19.5, 16).
    return stroked(polyline({{5, 3}, {5, 11}, {5, 13}})).united(stroked([] {
               QPainterPath bend;
               bend.moveTo(5, 11);
               bend.quadTo(5, 16, 10, 16);
               bend.lineTo(19.5, 16);
               return bend;
           }()))
        .united(stroked(polyline({{15, 11.5}, {19.5, 16}, {15, 20.5}})));
}

QPainterPath phone(bool landscape)
{
    // Landscape swaps the 20 x 11 body's width and height. In both orientations a 3 x 3 grid of
    // dots, 3 units apart and radius 0.95, is centred on the body.
    const QRectF body = landscape ? QRectF(2, 6.5, 20, 11) : QRectF(6.5, 2, 11, 20);
    QPainterPath path = stroked(roundedRect(body, 2.5), 1.8);
    const QPointF origin = body.center();
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column)
            path.addEllipse(origin + QPointF(column * 3.0, row * 3.0), 0.95, 0.95);
    }
    return path;
}

QPainterPath lockRotation()
{
    QPainterPath arc;
    arc.arcMoveTo(QRectF(2.5, 2.5, 19, 19), 110);
    // A 300° sweep starting at 110° leaves a 60° gap in the circle. The triangle added next forms
    // the arrow head near the top of that gap.
    arc.arcTo(QRectF(2.5, 2.5, 19, 19), 110, 300);
    QPainterPath path = stroked(arc, 1.8);
    QPainterPath head;
    head.moveTo(9.2, 0.8);
    head.lineTo(9.4, 6.6);
    head.lineTo(4.2, 4.0);
    head.closeSubpath();
    path.addPath(head);
    path.addPath(roundedRect({8.5, 11.5, 7, 5.5}, 1));
    QPainterPath shackle;
    shackle.moveTo(10, 11.5);
    shackle.lineTo(10, 9.8);
    shackle.arcTo(QRectF(10, 7.8, 4, 4), 180, -180);
    shackle.lineTo(14, 11.5);
    path.addPath(stroked(shackle, 1.4));
    return path;
}

QPainterPath gear()
{
    QPainterPath teeth;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        // Rotates each tooth about the grid centre: translate (12, 12) to the origin, rotate by
        // 45° times the tooth index, then translate back. The 8 teeth together cover the full
        // 360°.
        turn.translate(12, 12).rotate(tooth * 45).translate(-12, -12);
        teeth.addPath(turn.map(roundedRect({10.3, 1.5, 3.4, 5}, 1)));
    }
    // The teeth are united with a body of radius 7.5, then a hub of radius 3.2 is cut out of the
    // centre.
    return teeth.united(circle({12, 12}, 7.5)).subtracted(circle({12, 12}, 3.2));
}

QPainterPath pin()
{
    QPainterPath path = circle({12, 7.5}, 5.5);
    path.addPath(stroked(polyline({{12, 12}, {12, 22}}), 2.2));
    // simplified() makes the head and the needle one area, so the highlight circle at (10.3, 5.8)
    // is cut cleanly out of the head.
    return path.simplified().subtracted(circle({10.3, 5.8}, 1.4));
}

QPainterPath paperclip()
{
    QPainterPath clip;
    clip.moveTo(15.5, 7);
    clip.lineTo(15.5, 16);
    // A negative sweep turns clockwise. The loop is made of straight runs joined by half-circle
    // arcs of widths 7, 9 and 11, drawn as one continuous line.
    clip.arcTo(QRectF(8.5, 12.5, 7, 7), 0, -180);
    clip.lineTo(8.5, 5.5);
    clip.arcTo(QRectF(8.5, 2, 9, 7), 180, -180);
    clip.lineTo(17.5, 16.5);
    clip.arcTo(QRectF(6.5, 10.5, 11, 11), 0, -180);
    clip.lineTo(6.5, 8.5);
    return stroked(clip, 1.7);
}

QPainterPath cameraRotate()
{
    QPainterPath body = roundedRect({2, 6.5, 20, 14}, 3);
    body.addRoundedRect(QRectF(8, 3.8, 8, 4.5), 1.5, 1.5);
    // Merges the camera body with its top bump, so the arrows are cut out of a single area.
    body = body.simplified();
    QPainterPath arrows;
    arrows.arcMoveTo(QRectF(7.5, 9.5, 9, 9), 20);
    arrows.arcTo(QRectF(7.5, 9.5, 9, 9), 20, 140);
    arrows.arcMoveTo(QRectF(7.5, 9.5, 9, 9), 200);
    arrows.arcTo(QRectF(7.5, 9.5, 9, 9), 200, 140);
    QPainterPath cut = stroked(arrows, 1.5);
    cut.addPath(polyline({{14.5, 10.3}, {17.6, 12.6}, {16.6, 9.2}}));
    cut.addPath(polyline({{9.5, 17.7}, {6.4, 15.4}, {7.4, 18.8}}));
    // The two 140° arcs and their triangular heads become holes in the body.
    return body.subtracted(cut.simplified());
}

QPainterPath personSquare()
{
    QPainterPath path = stroked(roundedRect({2.5, 2.5, 19, 19}, 4), 1.8);
    path.addPath(circle({12, 9.5}, 3.6));
    QPainterPath shoulders;
    shoulders.moveTo(5.5, 20.5);
    shoulders.cubicTo(6.5, 16, 9, 14.5, 12, 14.5);
    shoulders.cubicTo(15, 14.5, 17.5, 16, 18.5, 20.5);
    shoulders.closeSubpath();
    path.addPath(shoulders);
    return path;
}

QPainterPath squareAndPencil()
{
    QPainterPath frame;
    frame.moveTo(12, 4);
    frame.lineTo(6, 4);
    frame.quadTo(3, 4, 3, 7);
    frame.lineTo(3, 18);
    frame.quadTo(3, 21, 6, 21);
    frame.lineTo(17, 21);
    frame.quadTo(20, 21, 20, 18);
    frame.lineTo(20, 12);
    QPainterPath path = stroked(frame, 1.8);
    QPainterPath pencil;
    pencil.moveTo(19, 2.5);
    pencil.lineTo(21.5, 5);
    pencil.lineTo(12.5, 14);
    pencil.lineTo(9, 15);
    pencil.lineTo(10, 11.5);
    pencil.closeSubpath();
    path.addPath(pencil);
    return path;
}

QPainterPath shareOnSquare()
{
    QPainterPath back;
    back.moveTo(8, 10);
    back.lineTo(6, 10);
    back.quadTo(4, 10, 4, 12);
    back.lineTo(4, 19);
    back.quadTo(4, 21, 6, 21);
    back.lineTo(18, 21);
    back.quadTo(20, 21, 20, 19);
    back.lineTo(20, 12);
    back.quadTo(20, 10, 18, 10);
    back.lineTo(16, 10);
    QPainterPath path = stroked(back, 1.8);
    path.addPath(stroked(polyline({{12, 3}, {12, 15}}), 1.8));
    path.addPath(stroked(polyline({{8.5, 6.5}, {12, 3}, {15.5, 6.5}}), 1.8));
    return path;
}

QPainterPath play()
{
    // Repeating the first point closes the triangle so it fills solidly.
    return polyline({{7, 4}, {20, 12}, {7, 20}, {7, 4}});
}

QPainterPath pause()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(6, 4, 4.5, 16), 1, 1);
    path.addRoundedRect(QRectF(13.5, 4, 4.5, 16), 1, 1);
    return path;
}

QPainterPath speaker()
{
    // The cone is closed by repeating (3, 9), and the two sound waves are stroked 1.8 wide beside
    // it.
    QPainterPath path = polyline({{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}, {3, 9}});
    path.addPath(stroked(polyline({{15, 9}, {16.5, 12}, {15, 15}}), 1.8));
    path.addPath(stroked(polyline({{18, 6}, {20.5, 12}, {18, 18}}), 1.8));
    return path;
}

/** Four corner marks, their tips at the picture's corners (`outward`) or pointing in to its centre. */
QPainterPath corners(bool outward)
{
    // The tip is the corner vertex of each L-shaped mark. With outward true, the top-left mark
    // runs (4, 9.5) → (4, 4) → (9.5, 4). With outward false, it runs (4, 9.5) → (9.5, 9.5) → (9.5,
    // 4).
    const qreal tip = outward ? 4 : 9.5;
    QPainterPath path;
    for (const QPointF mirror : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)}) {
        // The top-left mark, mirrored about the centre into each corner.
        const auto at = [mirror](qreal x, qreal y) { return QPointF(12 + (x - 12) * mirror.x(), 12 + (y - 12) * mirror.y()); };
        // at() reflects a point about 12 on each axis. With mirror (-1, 1), x = 4 becomes 20 while
        // y stays the same.
        path.addPath(stroked(polyline({at(4, 9.5), at(tip, tip), at(9.5, 4)}), 1.8));
    }
    return path.simplified();
}

using Drawing = QPainterPath (*)();

// One named picture: the table's string name, the function that builds its path in grid units, and
// its colour.
struct Picture
{
    const char *name;
    Drawing draw;
    QRgb fixedColor; // 0 means "take the tint"
};

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFE84F3D;
constexpr QRgb kNavy = 0xFF1F2F5C;

// find returns the first entry with a matching name, and names() lists the entries in this order.
// Several names reuse one drawing and differ only in their fixed colour.
const Picture kPictures[] = {
    {"checkmark.circle", [] { return ring({12, 12}, 9.5).united(checkmark()); }, 0},
    {"xmark.circle.fill", [] { return circle({12, 12}, 10.5).subtracted(xmark(8.2)); }, 0},
    {"heart.fill", heart, 0},
    {"heart", [] { return stroked(heart(), 1.8); }, 0},
    {"gear", gear, 0},
    {"paperclip", paperclip, 0},
    {"trash.fill", [] { return trash(true); }, 0},
    {"trash", [] { return trash(false); }, 0},
    {"text.bubble.fill", bubble, 0},
    {"star.fill", star, 0},
    {"square.and.pencil", squareAndPencil, 0},
    {"square.and.arrow.up.on.square", shareOnSquare, 0},
    {"play.fill", play, 0},
    {"pause.fill", pause, 0},
    {"speaker.wave.2.fill", speaker, 0},
    {"arrow.up.left.and.arrow.down.right", [] { return corners(true); }, 0},
    {"arrow.down.right.and.arrow.up.left", [] { return corners(false); }, 0},
    {"pin.fill", pin, 0},
    {"photo.fill", photo, 0},
    {"person.crop.square", personSquare, 0},
    {"lock.rotation", lockRotation, 0},
    {"chevron.right", chevronRight, 0},
    {"camera.rotate.fill", cameraRotate, 0},
    {"arrowshape.turn.up.left.fill", reply, 0},
    {"arrow.turn.down.right", turnDownRight, 0},
    {"arrow.right.circle", [] { return ring({12, 12}, 9.5).united(arrowRight(7.5, 16.5)); }, 0},
    {"arrow.forward", [] { return arrowRight(); }, 0},
    {"arrow.backward", arrowLeft, 0},
    {"apps.iphone", [] { return phone(false); }, 0},
    {"apps.iphone.landscape", [] { return phone(true); }, 0},
    {"ic_back", chevronLeft, 0},
    {"ic_comments_white", reply, kWhite},
    {"ic_image_white", photo, kWhite},
    {"ic_menu_arrow_right_white", chevronRight, kWhite},
    {"ic_menu_close_black", [] { return xmark(5); }, kBlack},
    {"ic_menu_close_white", [] { return xmark(5); }, kWhite},
    {"ic_menu_favorit", [] { return stroked(heart(), 1.8); }, 0},
    {"ic_menu_favorit_red", heart, kRed},
    {"ic_menu_image_color", photo, 0},
    {"ic_menu_settings", gear, 0},
    {"ic_video_interview_chat", bubble, 0},
    {"trashcan_white_icon", [] { return trash(true); }, kWhite},
    {"returnarrow_navy_arrow", turnDownRight, kNavy},
    {"undo_white_icon", reply, kWhite},
};

// Compares the name against each entry's Latin-1 name in table order. It returns a pointer into
// the static table, or null for an unknown name.
const Picture *find(const QString &name)
{
    for (const Picture &picture : kPictures) {
        if (name == QLatin1String(picture.name))
            return &picture;
    }
    return nullptr;
}

/** The image with its own colours: a sky-blue photo with green hills and a yellow sun. */
void drawColouredPhoto(QPainter &painter)
{
    // The hills reach past the frame's corners and are clipped to its rounded outline by the
    // intersection below.
    painter.setBrush(QColor(0x7A, 0xC6, 0xF5));
    painter.drawRoundedRect(QRectF(2, 4, 20, 16), 3, 3);
    painter.setBrush(QColor(0x69, 0xC3, 0x66));
    QPainterPath hills;
    hills.moveTo(2, 18);
    hills.lineTo(9.5, 11);
    hills.lineTo(13, 15);
    hills.lineTo(15.5, 12.5);
    hills.lineTo(22, 18.5);
    hills.lineTo(22, 20);
    hills.lineTo(2, 20);
    hills.closeSubpath();
    painter.drawPath(hills.intersected(roundedRect({2, 4, 20, 16}, 3)));
    painter.setBrush(QColor(0xF6, 0xCD, 0x45));
    painter.drawEllipse(QPointF(16, 8.5), 1.8, 1.8);
}

void drawPicture(QPainter &painter, const QRectF &rect, const Picture &picture, QColor tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Fits the 24-unit grid into the shorter side, keeping its shape. For a 48 x 32 rectangle the
    // scale is 32 / 24 ≈ 1.33, so the picture fills a 32 x 32 square centred horizontally.
    const qreal scale = qMin(rect.width(), rect.height()) / kGrid;
    painter.translate(rect.center());
    painter.scale(scale, scale);
    // Moving the origin to the rectangle's centre and then back by half the scaled grid puts grid
    // point (12, 12) at the centre of `rect`.
    painter.translate(-kGrid / 2, -kGrid / 2);
    painter.setPen(Qt::NoPen);
    // This one picture is chosen by its name and keeps its own colours, ignoring both the tint and
    // fixedColor.
    if (qstrcmp(picture.name, "ic_menu_image_color") == 0) {
        drawColouredPhoto(painter);
    } else {
        painter.setBrush(picture.fixedColor ? QColor::fromRgba(picture.fixedColor) : tint);
        painter.drawPath(picture.draw());
    }
    // Restores the caller's pen, brush, transform and render hints.
    painter.restore();
}

class PictureEngine final : public QIconEngine
{
public:
    PictureEngine(const Picture &picture, const QColor &tint)
        : m_picture(picture), m_tint(tint)
    {
    }

    // The disabled mode draws at 35% opacity. Every other mode, and both states, draw the same
    // picture.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        drawPicture(*painter, rect, m_picture, m_tint);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The canvas has size × scale device pixels, and it is tagged with that ratio so painting
        // in logical coordinates fills it. For example, 24 x 24 at ratio 2 gives 48 x 48 pixels.
        QPixmap canvas(size * scale);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return canvas;
    }

    // The clone refers to the same table entry and copies the tint.
    QIconEngine *clone() const override { return new PictureEngine(m_picture, m_tint); }
    QString key() const override { return QStringLiteral("VLDImages"); }

private:
    // Refers into the static kPictures table through find, so it stays valid for as long as the
    // program runs.
    const Picture &m_picture;
    QColor m_tint;
};

QColor effectiveTint(const QColor &tint)
{
    // An invalid tint, such as a default-constructed QColor, falls back to the base text colour.
    return tint.isValid() ? tint : VLDSurveyColor::baseTextColor();
}

/**
 * Keeps a label's picture sharp. Qt 6.4 has no event for a changed pixel ratio: a widget hears
 * QEvent::ScreenChangeInternal when its window moves to another screen, and a screen announces a
 * new scale through logicalDotsPerInchChanged, after which the ratio is read again.
 */
class PictureKeeper final : public QObject
{
public:
    // Parented to the label, so it is deleted with the label. It watches every screen that exists
    // now and any screen added later, then draws once right away.
    PictureKeeper(QLabel *label, const QString &name, const QSize &size, const QColor &tint)
        : QObject(label), m_label(label), m_name(name), m_size(size), m_tint(tint)
    {
        setObjectName(QStringLiteral("vld_picture_keeper"));
        label->installEventFilter(this);
        const auto watch = [this](QScreen *screen) {
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] {
                // The new ratio is worked out once every receiver of the change has run.
                QTimer::singleShot(0, this, [this] { draw(); });
            });
        };
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
        connect(qApp, &QGuiApplication::screenAdded, this, watch);
        draw();
    }

    // Redraws only when the label's device pixel ratio differs from the one last drawn for. The
    // first call always draws, because no real ratio compares equal to the starting 0.
    void draw()
    {
        const qreal ratio = m_label->devicePixelRatioF();
        if (qFuzzyCompare(ratio, m_drawnRatio))
            return;
        m_drawnRatio = ratio;
        m_label->setPixmap(VLDImages::pixmap(m_name, m_size, m_tint, ratio));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show is also watched, so the ratio is read again once the label is placed on its screen.
        // Returning false lets the label handle the event as usual.
        if (watched == m_label && (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show))
            draw();
        return false;
    }

private:
    QLabel *m_label;
    QString m_name;
    QSize m_size;
    QColor m_tint;
    // 0 means "not drawn yet".
    qreal m_drawnRatio = 0;
};

} // namespace

QIcon VLDImages::named(const QString &name, const QColor &tint)
{
    const Picture *picture = find(name);
    // The engine receives the tint already resolved, so a later change to the base text colour
    // does not recolour an existing icon.
    return picture ? QIcon(new PictureEngine(*picture, effectiveTint(tint))) : QIcon();
}

QPixmap VLDImages::pixmap(const QString &name, const QSize &size, const QColor &tint, qreal devicePixelRatio)
{
    const Picture *picture = find(name);
    // An unknown name or an empty size both give a null pixmap.
    if (!picture || size.isEmpty())
        return {};
    PictureEngine engine(*picture, effectiveTint(tint));
    return engine.scaledPixmap(size, QIcon::Normal, QIcon::Off, devicePixelRatio);
}

void VLDImages::showOn(QLabel *label, const QString &name, const QSize &size, const QColor &tint)
{
    // Deletes any earlier keeper, found by its object name among the label's direct children. This
    // leaves at most one keeper per label, so the new picture replaces the old one.
    delete label->findChild<PictureKeeper *>(QStringLiteral("vld_picture_keeper"), Qt::FindDirectChildrenOnly);
    new PictureKeeper(label, name, size, effectiveTint(tint));
}

bool VLDImages::contains(const QString &name)
{
    return find(name) != nullptr;
}

QStringList VLDImages::names()
{
    QStringList all;
    // Lists every name in table order.
    for (const Picture &picture : kPictures)
        all << QString::fromLatin1(picture.name);
    return all;
}
