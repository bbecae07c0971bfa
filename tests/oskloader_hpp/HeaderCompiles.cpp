// Every part of oskloader.hpp instantiated, so that the compiler sees all of it under the strict
// warnings this file is built with (at C++17 and at C++20). Never run.
#include <oskloader/oskloader.hpp>

#include <cstdio>

// Declared ahead of its definition because strict warning sets can complain about an external
// function that has no earlier declaration.
int describeForTheCompiler(const char* file);

int describeForTheCompiler(const char* file) {
    osk::Frame frame = osk::Frame::open(file);
    osk::Frame mapped = osk::Frame::open(file, std::string("2,density;"));
    if (!frame) return std::puts(frame.error().c_str());
    mapped = std::move(frame);
    osk::Frame adopted(mapped.release());
    const std::array<int, 3> r = adopted.resolution();
    const osk::Vec3f p = adopted.transform().indexToWorld(1.0f, 2.0f, 3.0f);
    float sum = p.x + p.y + p.z;
    const osk::GridView smoke = adopted.channel("smoke");
    for (float v : smoke) sum += v;
    // The last cell is at resolution minus one on each axis; the test of the view keeps an empty
    // channel from being indexed.
    if (smoke) sum += smoke(r[0] - 1, r[1] - 1, r[2] - 1) + smoke[0];
    sum += adopted.channel(osk::kGridVelocityX).size() > 0 ? 1.0f : 0.0f;
    sum += adopted.has(std::string("fuel").c_str()) ? 1.0f : 0.0f;
    for (osk::ParticleGroup group : adopted.groups()) {
        for (const osk::Vec3f& at : group.values<osk::Vec3f>(osk::kParticlePosition)) sum += at.x;
        for (float size : group.values<float>(osk::kParticleSize)) sum += size;
        const std::vector<std::int64_t> ids = group.values<std::int64_t>(osk::kParticleId);
        // front() on an empty vector is undefined, and the vector is empty when the group has no
        // usable IDs.
        if (!ids.empty()) sum += static_cast<float>(group.indexOfId(ids.front()));
        std::int32_t tag = 0;
        if (group.value(0, 12, tag)) sum += static_cast<float>(tag);
        sum += static_cast<float>(group.components(0) + group.valueBytes(0) + group.valueType(0));
    }
    const osk::ParticleGroup named = adopted.group("embers");
    sum += static_cast<float>(named.count() + adopted.group(0).count() + adopted.groupCount());
    // The raw pointer takes no reference of its own, so after reset() it is only compared with
    // null, not dereferenced.
    IOsk* raw = adopted.get();
    adopted.reset();
    // Returning a value that depends on sum keeps every earlier result in use, so none of them
    // counts as unused.
    return raw && sum > 0.0f ? 0 : 1;
}
