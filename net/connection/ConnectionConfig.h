#pragma once
// Records of the network layer that can write themselves to a stream, and the connection configuration.
namespace Network
{

class ISerializable
{
public:
    virtual ~ISerializable() = default;
};

namespace RookfieldConnection
{

// The configuration of a game connection; it holds nothing of its own yet.
struct SConfig : public ISerializable
{
    SConfig() = default;
    ~SConfig() override = default;
};

} // namespace RookfieldConnection
} // namespace Network
