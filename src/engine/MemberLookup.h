// Resolving a member named by its name alone (a binding in a script attribute, the target of a signal):
// the nearest node that publishes a member of that name, searched first in the start node's subtree, then in
// the subtrees of its ancestors, one level up at a time, up to the root.
#pragma once

class ClassMember;
class SNode;

// True with *node and *member set when found; false, outputs untouched, otherwise (also for a null start or
// name). Within one subtree nodes are visited depth-first, the subtree's top first; nodes whose class is not
// registered publish nothing.
bool FindNodeMember(SNode* start, const char* memberName, SNode** node, ClassMember** member);
