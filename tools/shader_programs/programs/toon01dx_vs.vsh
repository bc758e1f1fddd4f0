; toon01dx_vs: rigid shading, the ramp read at 0.5 N.L + 0.5.
vs.1.1
mul r0.xyz, v1.x, c4        ; N = normalize(v1.x c4 + v1.y c5 + v1.z c6)
mad r0.xyz, v1.y, c5, r0
mad r0.xyz, v1.z, c6, r0
dp3 r0.w, r0, r0
rsq r0.w, r0.w
mul r0.xyz, r0, r0.w
mul r1, v0.x, c0            ; p = M(c0..c3) x v0
mad r1, v0.y, c1, r1
mad r1, v0.z, c2, r1
mad r1, v0.w, c3, r1
mov oPos, r1
dp3 r2.w, c7, c7            ; L = normalize(c7)
rsq r2.w, r2.w
mul r2.xyz, c7, r2.w
dp3 r3.x, r2, r0            ; d = L . N
mov oT1.x, c9.y
mad oT1.y, r3.x, c9.y, c9.y
mad oFog.x, r1.w, c8.x, c8.y
mov oD0, c9.x
mov oT0.xy, v2
