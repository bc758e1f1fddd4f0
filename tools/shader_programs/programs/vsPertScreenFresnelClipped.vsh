; vsPertScreenFresnel for a clip-space position; c0..c3 take it back to object space.
vs.1.0
rcp r1.w, v0.w              ; q
mul r2, v0, r1.w            ; n (n.w = 1)
mov oPos, r2
mad oFog.x, v0.w, c13.x, c13.y
mul r0, v0.x, c0            ; o = M(c0..c3) x v0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
mad r0, v0.w, c3, r0
mad r3.xy, v2, c7, c7.zwzw
mul oT0.xy, r3, r1.w
mov oT0.w, r1.w
mad r4.xy, r2, c9, c9.zwzw  ; s
mov oT1.xy, c8
mov oT1.z, r4.x
mov oT2.xy, c8.zwzw
mov oT2.z, r4.y
sub r5.xyz, c4, r0          ; V = normalize(c4 - o)
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w
dp3 r6.x, r5, v1            ; d
max r6.x, r6.x, -r6.x
sub r6.x, r2.w, r6.x
mul r6.x, r6.x, r6.x
mul oD0, r6.x, r6.x
