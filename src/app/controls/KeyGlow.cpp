/*
 * Lights a key picture in an LED colour in three cached steps: ShapeFor draws the glow's coverage
 * mask for a light image and size and splits it into one common value, long runs and single
 * pixels; Underlay scales the key's face by what the glow leaves of it; Light or Lit then add the
 * glow of one colour to that underlay. A colour change therefore costs about one addition per
 * pixel, because the shape and the underlay are reused. Shapes and output pictures live in bounded
 * static lists that drop their oldest entry when full, and Clear empties both.
 */
#include "KeyGlow.h"

#include "SkinImage.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace {

// Adds one pixel value to a row of pixels: no channel passes 255, so whole pixels are
// added. Most of a lit key's work.
[[gnu::always_inline]] inline void AddPixels(QRgb* out, const QRgb* under, qsizetype count,
                                             QRgb value) {
    // The underlay is the face scaled by one less the glow's alpha, and the glow's channels are
    // premultiplied by that alpha, which is why each channel's sum is meant to stay within its
    // byte.
    for (qsizetype index = 0; index < count; ++index) {
        out[index] = under[index] + value;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loop built for processors with AVX2, which add twice the pixels at a time.
__attribute__((target("avx2"))) void AddPixelsAvx2(QRgb* out, const QRgb* under, qsizetype count,
                                                   QRgb value) {
    // The body is inlined here under the avx2 target, so the compiler may vectorise the same loop
    // with wider registers.
    AddPixels(out, under, count, value);
}
#endif

void AddToPixels(QRgb* out, const QRgb* under, qsizetype count, QRgb value) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The processor is asked once, on the first call; later calls only test the stored flag.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        AddPixelsAvx2(out, under, count, value);
        return;
    }
#endif
    AddPixels(out, under, count, value);
}

} // namespace

const CKeyGlow::Shape& CKeyGlow::ShapeFor(const QString& lightImage, QSize size, qreal pixelRatio) {
    std::vector<ShapeEntry>& shapes = Shapes();
    for (const ShapeEntry& entry : shapes) {
        if (entry.size == size && entry.pixelRatio == pixelRatio &&
            entry.lightImage == lightImage) {
            return entry.shape;
        }
    }
    // Entries are kept in order of creation and the oldest is dropped, so a reference returned
    // earlier may no longer be valid after a call that adds a shape. The pixel ratio is compared
    // exactly.
    if (shapes.size() >= kShapesKept) {
        shapes.erase(shapes.begin());
    }
    shapes.push_back({lightImage, size, pixelRatio, DrawShape(lightImage, size, pixelRatio)});
    return shapes.back().shape;
}

QImage CKeyGlow::Underlay(const Shape& shape, const QImage& face, int colorAlpha) {
    const QImage& mask = shape.mask;
    if (face.size() != mask.size()) {
        return QImage();
    }
    // Converting to RGB32 makes every face pixel opaque, so the alpha written below is keep scaled
    // from 255.
    const QImage opaqueFace = face.convertToFormat(QImage::Format_RGB32);
    // The glow's alpha for each coverage, as its pixels have it.
    const std::array<QRgb, 256> glow = GlowByCoverage(shape, qRgba(0, 0, 0, colorAlpha));
    QImage underlay(mask.size(), QImage::Format_ARGB32_Premultiplied);
    underlay.setDevicePixelRatio(mask.devicePixelRatio());
    for (int y = 0; y < mask.height(); ++y) {
        const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        const auto* facePixels = reinterpret_cast<const QRgb*>(opaqueFace.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(underlay.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            // Rounded as the toolkit blends a premultiplied picture over another.
            const uint keep = 255 - qAlpha(glow[qAlpha(coverage[x])]);
            const auto scale = [keep](uint channel) {
                const uint product = channel * keep;
                // (p + p/256 + 128) / 256 is p / 255 rounded: channel 200 with keep 55 gives
                // product 11000, then (11000 + 42 + 128) >> 8 = 43, as 200 * 55 / 255 = 43.1.
                return (product + (product >> 8) + 0x80) >> 8;
            };
            const QRgb pixel = facePixels[x];
            out[x] =
                qRgba(scale(qRed(pixel)), scale(qGreen(pixel)), scale(qBlue(pixel)), scale(255));
        }
    }
    return underlay;
}

void CKeyGlow::Light(const Shape& shape, const QImage& underlay, QRgb color, QImage& lit) {
    // The output picture is reused only when it is unshared and already has the underlay's size
    // and the opaque format; otherwise a new one is made.
    if (!lit.isDetached() || lit.size() != underlay.size() ||
        lit.format() != QImage::Format_RGB32) {
        lit = QImage(underlay.size(), QImage::Format_RGB32);
    }
    lit.setDevicePixelRatio(underlay.devicePixelRatio());
    const std::array<QRgb, 256> glow = GlowByCoverage(shape, color);
    // The glow over the underlay is their sum. Most pixels share one coverage; the
    // others are written after. Rows of 32-bit pixels follow each other without a gap.
    const auto* under = reinterpret_cast<const QRgb*>(underlay.constBits());
    auto* out = reinterpret_cast<QRgb*>(lit.bits());
    // The whole picture first gets the common coverage's glow; the runs and spots then rewrite
    // their pixels from the underlay, so no pixel is added to twice.
    AddToPixels(out, under, qsizetype(underlay.width()) * underlay.height(),
                glow[shape.commonCoverage]);
    for (const Shape::Run& run : shape.runs) {
        AddToPixels(out + run.start, under + run.start, run.length, glow[run.coverage]);
    }
    for (const Shape::Spot& spot : shape.spots) {
        out[spot.index] = under[spot.index] + glow[spot.coverage];
    }
}

const QImage& CKeyGlow::Lit(const Shape& shape, const QImage& underlay, QRgb color) {
    QImage& lit = LitScratch(underlay.size());
    Light(shape, underlay, color, lit);
    return lit;
}

void CKeyGlow::Clear() {
    Shapes().clear();
    LitScratches().clear();
}

CKeyGlow::Shape CKeyGlow::DrawShape(const QString& lightImage, QSize size, qreal pixelRatio) {
    Shape shape = DrawMask(lightImage, size, pixelRatio);
    const int width = shape.mask.width();
    const int height = shape.mask.height();
    std::vector<std::uint8_t> coverage;
    coverage.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::array<std::size_t, 256> count{};
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shape.mask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            coverage.push_back(static_cast<std::uint8_t>(qAlpha(row[x])));
            ++count[coverage.back()];
        }
    }
    // max_element returns the first of equal counts, so a tie picks the lowest coverage; an empty
    // mask leaves it at 0 with no levels, runs or spots.
    shape.commonCoverage =
        static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
    // levels lists the coverages present in ascending order, which are the only entries
    // GlowByCoverage fills.
    for (std::size_t value = 0; value < count.size(); ++value) {
        if (count[value] > 0) {
            shape.levels.push_back(static_cast<std::uint8_t>(value));
        }
    }
    // Runs are found over the flat pixel index, so one run may carry on from the end of a row into
    // the next. With kLongRun 8, ten pixels of 255 become one run and three of 128 become three
    // spots; pixels of the common value are in neither.
    std::uint32_t index = 0;
    while (index < coverage.size()) {
        const std::uint8_t value = coverage[index];
        std::uint32_t end = index + 1;
        while (end < coverage.size() && coverage[end] == value) {
            ++end;
        }
        if (value != shape.commonCoverage) {
            if (end - index >= kLongRun) {
                shape.runs.push_back({index, end - index, value});
            } else {
                for (std::uint32_t spot = index; spot < end; ++spot) {
                    shape.spots.push_back({spot, value});
                }
            }
        }
        index = end;
    }
    return shape;
}

CKeyGlow::Shape CKeyGlow::DrawMask(const QString& lightImage, QSize size, qreal pixelRatio) {
    Shape shape;
    // The mask is sized in device pixels while the painter works in logical ones, so an area of
    // the logical size covers all of it.
    shape.mask = QImage(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    shape.mask.setDevicePixelRatio(pixelRatio);
    shape.mask.fill(Qt::transparent);
    QPainter painter(&shape.mask);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(QPoint(0, 0), size);
    const QPixmap light =
        lightImage.isEmpty() ? QPixmap() : LoadSkinPixmap(CImageText::Parse(lightImage).file);
    shape.fromImage = !light.isNull();
    if (shape.fromImage) {
        // The light image is stretched over the key's whole area, and its alpha becomes the
        // coverage.
        painter.drawPixmap(area, light);
        return shape;
    }
    // Without a light image the LED shows as a glowing rim and a faint fill.
    QColor fill(Qt::white);
    // With kLightColorAlpha at 200, the fill has alpha 50 and the 2-pixel rim has alpha 200, inset
    // 2 pixels with corners of radius 4.
    fill.setAlpha(kLightColorAlpha / 4);
    QColor rim(Qt::white);
    rim.setAlpha(kLightColorAlpha);
    painter.setBrush(fill);
    painter.setPen(QPen(rim, 2));
    painter.drawRoundedRect(QRectF(area).adjusted(2, 2, -2, -2), 4, 4);
    return shape;
}

std::array<QRgb, 256> CKeyGlow::GlowByCoverage(const Shape& shape, QRgb color) {
    const QRgb premultiplied = qPremultiply(color);
    const auto scale = [](uint channel, uint coverage) {
        // Adding 0x80 before the shifts rounds the result: channel 200 at coverage 128 gives
        // (25728 + 100) >> 8 = 100, as 200 * 128 / 255 = 100.4.
        const uint product = channel * coverage + 0x80;
        return (product + (product >> 8)) >> 8;
    };
    // Every pixel of one coverage gets the same colour, so each coverage the shape
    // takes is worked out once.
    std::array<QRgb, 256> byCoverage{};
    // Coverages the shape does not take stay zero; Underlay and Light only index the table with
    // coverages from the same shape.
    for (const std::uint8_t alpha : shape.levels) {
        byCoverage[alpha] =
            qRgba(scale(qRed(premultiplied), alpha), scale(qGreen(premultiplied), alpha),
                  scale(qBlue(premultiplied), alpha), scale(qAlpha(premultiplied), alpha));
    }
    return byCoverage;
}

std::vector<CKeyGlow::ShapeEntry>& CKeyGlow::Shapes() {
    // A function-local static, created on first use and shared by every key.
    static std::vector<ShapeEntry> shapes;
    return shapes;
}

std::vector<QImage>& CKeyGlow::LitScratches() {
    static std::vector<QImage> pictures;
    return pictures;
}

QImage& CKeyGlow::LitScratch(QSize size) {
    std::vector<QImage>& pictures = LitScratches();
    for (QImage& picture : pictures) {
        if (picture.size() == size) {
            return picture;
        }
    }
    // Pictures are matched by size alone; once four are kept the oldest goes, so a reference
    // returned earlier may no longer be valid after a call for a new size.
    if (pictures.size() >= kScratchesKept) {
        pictures.erase(pictures.begin());
    }
    return pictures.emplace_back(); // Light gives it its size
}
