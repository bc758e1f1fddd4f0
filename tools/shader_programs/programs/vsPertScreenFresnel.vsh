; The screen-projected lookup of vsPertScreen with vsPertEnv's fresnel colour and fog.
vs.1.0
mul r0, v0.x, c0            ; p = M(c0..c3) x v0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
mad r0, v0.w, c3, r0
rcp r1.w, r0.w              ; q
mul r2, r0, r1.w            ; n
mov oPos, r2
mad oFog.x, r0.w, c13.x, c13.y
mad r3.xy, v2, c7, c7.zwzw
mul oT0.xy, r3, r1.w
mov oT0.w, r1.w
mad r4.xy, r2, c9, c9.zwzw  ; s
mov oT1.xy, c8
mov oT1.z, r4.x
mov oT2.xy, c8.zwzw
mov oT2.z, r4.y
sub r5.xyz, c4, v0          ; V = normalize(c4 - v0)
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w
dp3 r6.x, r5, v1            ; d
max r6.x, r6.x, -r6.x
sub r6.x, v0.w, r6.x
mul r6.x, r6.x, r6.x
mul oD0, r6.x, r6.x
