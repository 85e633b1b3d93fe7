// The light of a device key in its LED's colour: the glow's shape per light image and
// size, shared between keys, and a key's face with the glow of a colour laid over it.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class CKeyGlow {
public:
    // The alpha the LED's colour washes a light image with.
    static constexpr int kLightColorAlpha = 200;

    struct Shape {
        QImage mask;            // coverage in the alpha channel, at the device pixel ratio
        bool fromImage = false; // the skin's light image; otherwise a rim and a faint fill
        // The mask's coverage: the value most of its pixels have, and the others as long
        // runs of pixels of one value and as single pixels (counted row by row from the
        // top left), the rim of a key being mostly short runs.
        struct Run {
            std::uint32_t start = 0;
            std::uint32_t length = 0;
            std::uint8_t coverage = 0;
        };
        struct Spot {
            std::uint32_t index = 0;
            std::uint8_t coverage = 0;
        };
        std::uint8_t commonCoverage = 0;
        std::vector<Run> runs;
        std::vector<Spot> spots;
        std::vector<std::uint8_t> levels; // the values the coverage takes
    };

    // The glow's shape for keys of this light image (empty: rim and fill) and size;
    // valid until the next call.
    static const Shape& ShapeFor(const QString& lightImage, QSize size, qreal pixelRatio);
    // What of the face shows through a glow of the shape whose colour has this alpha:
    // each pixel of the face (opaque, the mask's size) times one less the glow's alpha
    // there, premultiplied; null when the sizes differ. Kept while the face stays.
    static QImage Underlay(const Shape& shape, const QImage& face, int colorAlpha);
    // The face lit by the colour (non-premultiplied ARGB, of the underlay's alpha): the
    // underlay plus the shape's coverage times the colour, which is the glow drawn over
    // the face. Written into lit (an opaque picture, kept when it has the size).
    static void Light(const Shape& shape, const QImage& underlay, QRgb color, QImage& lit);
    // The same into a picture kept for every key of its size (painted at once, then the
    // next key's): valid until the next call.
    static const QImage& Lit(const Shape& shape, const QImage& underlay, QRgb color);

    // Drops every kept shape (after a skin change).
    static void Clear();

private:
    struct ShapeEntry {
        QString lightImage;
        QSize size;
        qreal pixelRatio = 0;
        Shape shape;
    };
    // A few shapes serve a whole device page.
    static constexpr std::size_t kShapesKept = 16;
    // Runs shorter than this are written pixel by pixel.
    static constexpr std::uint32_t kLongRun = 8;
    // A device's keys come in a few sizes.
    static constexpr std::size_t kScratchesKept = 4;

    // The mask with its common coverage, runs and values, and the mask alone.
    static Shape DrawShape(const QString& lightImage, QSize size, qreal pixelRatio);
    static Shape DrawMask(const QString& lightImage, QSize size, qreal pixelRatio);
    // The glow's pixel for each coverage the shape takes: the coverage times the
    // premultiplied colour.
    static std::array<QRgb, 256> GlowByCoverage(const Shape& shape, QRgb color);

    static std::vector<ShapeEntry>& Shapes();
    static std::vector<QImage>& LitScratches();
    static QImage& LitScratch(QSize size);
};
