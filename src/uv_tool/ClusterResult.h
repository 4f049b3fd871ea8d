// The unwrap result of one cluster, owned by its `UvCluster` entry of the mapper: the cluster flattened on
// its own for the preview.
//
//   Vertices  one record per exported vertex: position x, y, z and u, v normalised to 0..1 over the cluster.
//   Polygons  per polygon of the cluster in turn: corner count n, polygon index, then n vertex indices in
//             outline order (the first is not repeated at the end).
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"

struct ClusterResultVertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
};

struct ClusterResult {
  DynArray<ClusterResultVertex, 15> Vertices;
  DynArray<int32_t, 15> Polygons;
};
