/*
 * Stores how a picture is used (alpha, animation orientation and frame count, resizable flags,
 * fixed borders) and reads and writes them as one fixed record. Every setter, and a successful
 * read, ends by calling the virtual propertiesChanged so that a subclass such as Picture can react
 * to the new values.
 */
#include "uia/src/Pictures/PictureProperties.h"

#include "gp/src/Storage/Stream.h"

namespace KV::UIA {

PictureProperties::~PictureProperties() = default;

void PictureProperties::setAlphaChannel(bool on)
{
    m_bAlphaChannel = on;
    propertiesChanged();
}

void PictureProperties::setHorizontalAnimation(bool on)
{
    // True gives kHorizontal and false gives kVertical, so the orientation is never left outside
    // the two known values.
    m_eOrientation = on ? kHorizontal : kVertical;
    propertiesChanged();
}

void PictureProperties::setAnimationOrientation(eOrientation orientation)
{
    m_eOrientation = orientation;
    propertiesChanged();
}

void PictureProperties::setNumAnimations(unsigned int count)
{
    m_uNumAnimations = count;
    propertiesChanged();
}

void PictureProperties::setVertResizable(bool on)
{
    // Only the vertical bit changes and the horizontal bit is kept; for example 0x3 with false
    // becomes 0x2.
    m_uResizable = on ? (m_uResizable | kResizableVert) : (m_uResizable & ~kResizableVert);
    propertiesChanged();
}

void PictureProperties::setHorzResizable(bool on)
{
    m_uResizable = on ? (m_uResizable | kResizableHorz) : (m_uResizable & ~kResizableHorz);
    propertiesChanged();
}

// Stored as given, negative values included; no clamping happens here.
void PictureProperties::setFixedTop(int value)
{
    m_nFixedTop = value;
    propertiesChanged();
}

void PictureProperties::setFixedBottom(int value)
{
    m_nFixedBottom = value;
    propertiesChanged();
}

void PictureProperties::setFixedLeft(int value)
{
    m_nFixedLeft = value;
    propertiesChanged();
}

void PictureProperties::setFixedRight(int value)
{
    m_nFixedRight = value;
    propertiesChanged();
}

bool PictureProperties::read(GP::Stream& stream)
{
    std::uint32_t version = 0, orientation = 0, frames = 0, resizable = 0;
    bool alpha = false;
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
    // Read into locals first: a short record must not leave half of it applied.
    if (!stream.readU32(version) || !stream.readBoolean(alpha) || !stream.readU32(orientation) ||
        !stream.readU32(frames) || !stream.readU32(resizable) || !stream.readS32(top) || !stream.readS32(bottom) ||
        !stream.readS32(left) || !stream.readS32(right))
        return false;
    m_bAlphaChannel = alpha;
    // Only the two orientations exist; anything else draws as the default.
    m_eOrientation = orientation == kHorizontal ? kHorizontal : kVertical;
    m_uNumAnimations = frames;
    // Unknown bits are dropped, so a stored 0x7 reads as 0x3.
    m_uResizable = resizable & (kResizableVert | kResizableHorz);
    m_nFixedTop = top;
    m_nFixedBottom = bottom;
    m_nFixedLeft = left;
    m_nFixedRight = right;
    // Called once after all fields are set, not once per field.
    propertiesChanged();
    return true;
}

bool PictureProperties::write(GP::Stream& stream) const
{
    // The && chain stops at the first failed write, but fields written before it stay in the
    // stream.
    return stream.writeU32(1) && stream.writeBoolean(m_bAlphaChannel) &&
           stream.writeU32(static_cast<std::uint32_t>(m_eOrientation)) && stream.writeU32(m_uNumAnimations) &&
           stream.writeU32(m_uResizable) && stream.writeS32(m_nFixedTop) && stream.writeS32(m_nFixedBottom) &&
           stream.writeS32(m_nFixedLeft) && stream.writeS32(m_nFixedRight);
}

// The base does nothing; overrides decide what a change means.
void PictureProperties::propertiesChanged() {}

} // namespace KV::UIA
