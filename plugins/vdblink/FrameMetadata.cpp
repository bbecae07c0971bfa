/*
 * Carries frame information to and from OpenVDB file metadata, one typed entry per field. The has
 * flags decide what is written and are set again from what is found, so an absent field stays
 * distinct from a zero or an empty comment.
 */
#include "FrameMetadata.h"

#include <openvdb/Metadata.h>

namespace vdblink {

// insertMeta overwrites an entry of the same name and type, but throws if the existing one has
// another type.
void putFrameInfo(const FrameInfo& info, openvdb::MetaMap& fileMeta) {
    if (info.hasNumber) fileMeta.insertMeta(kFrameNumberMeta, openvdb::Int32Metadata(info.number));
    if (info.hasTime) fileMeta.insertMeta(kFrameTimeMeta, openvdb::DoubleMetadata(info.time));
    if (info.hasStep) fileMeta.insertMeta(kStepTimeMeta, openvdb::FloatMetadata(info.step));
    if (info.hasComment) fileMeta.insertMeta(kCommentMeta, openvdb::StringMetadata(info.comment));
}

// getMetadata returns null for a missing name or another type, which leaves that field at its
// default.
FrameInfo frameInfoOf(const openvdb::MetaMap& fileMeta) {
    FrameInfo info;
    if (auto n = fileMeta.getMetadata<openvdb::Int32Metadata>(kFrameNumberMeta)) {
        info.hasNumber = true;
        info.number = n->value();
    }
    if (auto t = fileMeta.getMetadata<openvdb::DoubleMetadata>(kFrameTimeMeta)) {
        info.hasTime = true;
        info.time = t->value();
    }
    if (auto s = fileMeta.getMetadata<openvdb::FloatMetadata>(kStepTimeMeta)) {
        info.hasStep = true;
        info.step = s->value();
    }
    if (auto c = fileMeta.getMetadata<openvdb::StringMetadata>(kCommentMeta)) {
        info.hasComment = true;
        info.comment = c->value();
    }
    return info;
}

}  // namespace vdblink
