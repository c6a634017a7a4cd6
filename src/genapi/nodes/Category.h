/*
 * Keeps a group of features as links: each pFeature that names an existing node becomes a Member
 * link, with a Category link back from it, and GetFeatures lists those links.
 */
#pragma once

#include "genapi/NodeMap.h"

namespace GenApi {

class Category final : public Node, public ICategory {
public:
    explicit Category(Origin&& origin) : Node(std::move(origin), intfICategory) {}

    void GetFeatures(node_vector& features) const override { listLinks(features, {Role::Member}); }

private:
    void loadProperty(const Property& property) override
    {
        if (!property.is("pFeature"))
            Node::loadProperty(property);
        else if (Node* feature = map().find(property.text())) // A dangling member must not hide the others.
            use(*feature, Role::Member);
    }
};

} // namespace GenApi
