// Draws the watermark pictures and the window icon of the installation
// programs.  Not part of the build: run it by hand after changing a picture,
// from this directory, and commit the PNG files it writes.
//
//   clang++ -std=c++17 -fPIC draw-pictures.cc -o /tmp/draw-pictures \
//       $(pkg-config --cflags --libs Qt5Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw-pictures
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

// The ends of the gradient behind both the watermarks and the icon. They must stay opaque, because
// in a watermark that fill is what first sets the image's pixels.
static const QColor kTop(0x14, 0x5a, 0x6e);     // deep teal
static const QColor kBottom(0x23, 0x25, 0x5e);  // indigo
static const QColor kInk(255, 255, 255, 235);

// Fills two translucent ridges standing on y = baseY. Y grows downwards, so subtracting from baseY
// climbs: with w 232 and baseY 320 the highest far peak is at (162.4, 200). The nearer ridge is
// drawn second and comes out brighter where it covers the far one.
static void mountains(QPainter &p, qreal w, qreal baseY) {
  QPainterPath far;
  far.moveTo(0, baseY);
  far.lineTo(0, baseY - 40);
  far.lineTo(w * 0.28, baseY - 95);
  far.lineTo(w * 0.45, baseY - 60);
  far.lineTo(w * 0.70, baseY - 120);
  far.lineTo(w, baseY - 55);
  far.lineTo(w, baseY);
  far.closeSubpath();
  p.fillPath(far, QColor(255, 255, 255, 40));
  QPainterPath nearPath;
  nearPath.moveTo(0, baseY);
  nearPath.lineTo(0, baseY - 20);
  nearPath.lineTo(w * 0.20, baseY - 55);
  nearPath.lineTo(w * 0.38, baseY - 25);
  nearPath.lineTo(w * 0.60, baseY - 70);
  nearPath.lineTo(w * 0.85, baseY - 30);
  nearPath.lineTo(w, baseY - 40);
  nearPath.lineTo(w, baseY);
  nearPath.closeSubpath();
  p.fillPath(nearPath, QColor(255, 255, 255, 70));
}

static QPen inkPen(qreal width) {
  QPen pen(kInk, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Each pictogram is drawn around (0, 0) within a 120 x 120 box.
static void pictogram(QPainter &p, const QString &name) {
  // The default for the branches is an outline 6 units wide without a fill. A name that matches no
  // branch draws nothing.
  p.setPen(inkPen(6));
  p.setBrush(Qt::NoBrush);
  if (name == "intro") {
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, 0), 26, 26);
    p.setPen(inkPen(6));
    for (int i = 0; i < 12; ++i) {
      // Twelve rays 30 degrees apart, from radius 40 to 54. The round caps of the 6-unit pen take
      // them to 57, still inside the box's 60.
      const qreal a = i * M_PI / 6;
      p.drawLine(QPointF(40 * std::cos(a), 40 * std::sin(a)),
                 QPointF(54 * std::cos(a), 54 * std::sin(a)));
    }
  } else if (name == "disk") {
    const QRectF top(-45, -50, 90, 30);
    p.drawLine(QPointF(-45, -35), QPointF(-45, 35));
    p.drawLine(QPointF(45, -35), QPointF(45, 35));
    p.drawEllipse(top);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so starting at
    // 180 and spanning 180 gives the lower half of the ellipse. This rectangle is centred on y =
    // 35, where the side lines end, so the rim joins them.
    p.drawArc(QRectF(-45, 20, 90, 30), 180 * 16, 180 * 16);
    p.drawArc(QRectF(-45, -15, 90, 30), 180 * 16, 180 * 16);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(28, 25), 3, 3);
  } else if (name == "network") {
    p.drawEllipse(QPointF(0, 0), 52, 52);
    p.drawEllipse(QRectF(-22, -52, 44, 104));
    p.drawLine(QPointF(0, -52), QPointF(0, 52));
    p.drawLine(QPointF(-52, 0), QPointF(52, 0));
    // At y = 26 or -26 the circle's half-width is sqrt(52 * 52 - 26 * 26), about 45, so these
    // lines end on it.
    p.drawLine(QPointF(-45, -26), QPointF(45, -26));
    p.drawLine(QPointF(-45, 26), QPointF(45, 26));
  } else if (name == "software") {
    // an open parcel: a cube seen from above a corner
    QPolygonF top({QPointF(0, -50), QPointF(48, -26), QPointF(0, -2),
                   QPointF(-48, -26)});
    p.drawPolygon(top);
    p.drawLine(QPointF(-48, -26), QPointF(-48, 30));
    p.drawLine(QPointF(48, -26), QPointF(48, 30));
    p.drawLine(QPointF(0, -2), QPointF(0, 54));
    p.drawLine(QPointF(-48, 30), QPointF(0, 54));
    p.drawLine(QPointF(48, 30), QPointF(0, 54));
  } else if (name == "acct") {
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(0, -22), 24, 24);
    QPainterPath body;
    body.moveTo(-50, 52);
    body.cubicTo(-50, 8, 50, 8, 50, 52);
    body.closeSubpath();
    p.drawPath(body);
  } else if (name == "finish") {
    p.drawEllipse(QPointF(0, 0), 52, 52);
    p.setPen(inkPen(9));
    p.drawPolyline(QPolygonF(
        {QPointF(-26, 2), QPointF(-8, 22), QPointF(28, -20)}));
  }
}

static void watermark(const QString &name, int scale) {
  const qreal w = 232, h = 380;
  QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // From here on coordinates are in the 232 x 380 layout; scale 2 draws the same picture, text
  // included, on 464 x 760 pixels.
  p.scale(scale, scale);
  QLinearGradient background(0, 0, w * 0.3, h);
  background.setColorAt(0, kTop);
  background.setColorAt(1, kBottom);
  // A new QImage holds undefined pixels. This opaque fill covers them all, so it must come before
  // the translucent layers.
  p.fillRect(QRectF(0, 0, w, h), background);
  QRadialGradient glow(QPointF(w / 2, 140), 120);
  glow.setColorAt(0, QColor(255, 255, 255, 45));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, 0, w, h), glow);
  mountains(p, w, 320);
  p.fillRect(QRectF(0, 320, w, h - 320), QColor(255, 255, 255, 70));

  p.save();
  p.translate(w / 2, 140);
  pictogram(p, name);
  p.restore();

  QFont font("DejaVu Sans");
  font.setPixelSize(19);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x23, 0x25, 0x5e));
  p.drawText(QRectF(0, 330, w, 26), Qt::AlignCenter, "Pelmora Linux");
  p.end();
  image.save(name + (scale == 1 ? "-low.png" : "-high.png"));
}

static void icon() {
  const int s = 256;
  QImage image(s, s, QImage::Format_ARGB32);
  // The corners outside the rounded frame stay unpainted, so they have to be cleared here.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, s * 0.3, s);
  background.setColorAt(0, kTop);
  background.setColorAt(1, kBottom);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(8, 8, s - 16, s - 16), 44, 44);
  p.fillPath(frame, background);
  // The peaks' path has square lower corners at (8, 248) and (248, 248); the clip trims them to
  // the frame's rounding.
  p.setClipPath(frame);
  p.setBrush(kInk);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(170, 92), 30, 30);
  QPainterPath peaks;
  peaks.moveTo(8, 248);
  peaks.lineTo(8, 200);
  peaks.lineTo(88, 104);
  peaks.lineTo(136, 160);
  peaks.lineTo(170, 130);
  peaks.lineTo(248, 210);
  peaks.lineTo(248, 248);
  peaks.closeSubpath();
  p.fillPath(peaks, QColor(255, 255, 255, 220));
  p.end();
  image.save("varnel-256.png");
}

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  // Each name must match a branch of pictogram() and becomes the stem of two files, such as
  // intro-low.png and intro-high.png.
  for (const char *name :
       {"intro", "disk", "network", "software", "acct", "finish"}) {
    watermark(name, 1);
    watermark(name, 2);
  }
  icon();
  return 0;
}
