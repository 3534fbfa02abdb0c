// Fixed SRP test vectors for the user pool's password sign-in, computed by the independent reference client
// (amazon-cognito-identity-js, see tests/peer/devstack_idp/make_srp_vectors.js) from the fixed private values
// a, b and the salt below. Big numbers are lower-case hex as the clients write them; key is hex, signature
// base64. The server side (srp.h) and any client-side implementation must reproduce every value.
#pragma once

namespace devstack::srp::vectors {

// Together with userId and password, the pool name goes into computeX without separators, so
// changing any one of them changes x, the verifier and every derived value below.
inline constexpr const char *poolName = "VantraDev";
inline constexpr const char *userId = "demo@vantra.test";
inline constexpr const char *password = "Demo#Vantra1";
// The salt is 32 hex digits, which is 16 bytes like randomSalt output; its first byte has the top
// bit set, so padded() prepends 0x00 before it is hashed into x.
inline constexpr const char *salt = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
// The private values a and b are 64 hex digits each, which is 32 bytes, the size
// randomPrivateValue draws.
inline constexpr const char *a = "5c1f0e2d3b4a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline constexpr const char *b = "2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70819";
// The secret block is base64 text; its decoded bytes are the secretBlock argument of
// claimSignature, placed between userId and timestamp.
inline constexpr const char *secretBlock = "AAEEGoUQPjiBPHrZJN0YHcUAUtUPSMSKJWmaTbovFh1qJQUzMFPvSuqqLrnzRQ1y";
// The timestamp is in the form timestamp() writes, with the day not zero-padded; parseTimestamp
// with the weekday check must accept it.
inline constexpr const char *timestamp = "Tue Jan 5 09:03:07 UTC 2021";
// k and x are each one SHA-256 digest written as 64 hex digits.
inline constexpr const char *k = "538282c4354742d7cbbde2359fcf67f9f5b3a6b08791e5011b43b8a5b66d9ee6";
inline constexpr const char *x = "253efff5832bbcf9d414880e5e599360896134b9cd1c3c0fb31934794a9e4332";
// The verifier, A and B are each 768 hex digits, which is 384 bytes, the size of the 3072-bit
// group.
inline constexpr const char *verifier
    = "1635643c24e4b22b51043e7ae88678a3e8aeec3da95d332fa9ba3704faea175d96420d30d940dd649ad45893acecaf66"
      "a67c0cd1eef11fdde4d88d2d9ffb94edde52d5cc70b427b252744782a6a9d004f7b368ec22374defa0a87b9737e2c3ca"
      "54fd4108b3da02028bf7cf204bd918e05ed5381b62f0a19584fbc65c8c5ecbdad874142c94194e61af1c2f481395e88d"
      "2feb7dde88a2a206b2f96fe4c91cfd5a63ad7c8cdcb1dadad115377c3cea768b721e9d7e7a923cb4011b020edc412666"
      "18b9fb7278029881fdc1e0e57a270b8c2e7cf8e04aa9163cb3ea3823fa0526e7f28225275dfac4a0aaed4f809a67cbca"
      "4cf1d4cf6bd481dfa82b90286c0db2e1d8b18ca2930c65a19fb125cd16ae836014954f17d71f7b004ef1b8efd16e27ec"
      "8a7e70f7b4b4426ef4eff51b8921bec59cd461984bc4f72653fea317cef8bbf75f1536bb3e5b09ced58f2159514608aa"
      "cda57938ab5037f0776cb1b87ef42d5685aa23820a74080f5dc803714ad95c439b046e3d4c6ed2cd5267452d8218401f";
inline constexpr const char *A
    = "17da0714fa9838a0687e3fe99da5dd10abccb97ee4e0e60e239d3e5acfb177fed28194b4ecc0a879c179c4a7a9b29570"
      "c1529785376bfd40850d3136259e5e953eae5ba0ea36406b01ad825ae8c52e903d0f4d9514eb44555615315c0e3474c7"
      "f3653f165d4e3f0ec9bbcf267b5c4e1c2d1b3138842207684f0f580892930b63cf3bdb9db8c23286212d898615b11816"
      "ae2e9431cc98f7c4a1367a09dd6061dacbcddf58d93891f9383c6c9bd0606c4abac503a8bf68e0e9e1ea3c525eded9a2"
      "6e91af87387a7aebaeaa2b6146d62a458e1b95387ab121facfebb67ba3f407e5318dd12ecba7de4018a4741254b7afd0"
      "6b7cd569a2d4fed3201e1bbbb023f8f1c1d71f8eabfde454f7c46f33a660ca598d83e3db28c7e5dcae6858f077399096"
      "423380ca9887a89c7ba43f2312e3273b03d37c6fd531eea4856abd917579ec971fa9bca87b0990de598da826c644f4ef"
      "05b19fb58c51fbdf267e76d0f74def0e8c025150434532021e40421beb6f13d5f06a7f9b5e3b1dfc81e0a2012ef54235";
inline constexpr const char *B
    = "19814c07be7bfd6dcbcba83bebeb0a85b87dc4a91a5ba6f1d62e3e8b82143988051feda26c0538adc34ae7799ffd0528"
      "2ad449b7e0abeb4158e185d0d1b40d98ccd59db8e5d060bf42dab59d14fbe2c4c4bcabaf96a326f3bb8b1eaf0b8bc523"
      "dc2e7a40e6f6f15e36b2f4cb698574920749dcbb33671dd528abcacb86eda3190a136577969942ae5fbfc4a2730b7562"
      "07f58b3544ff31d7bae60b1892c5e10bbb695a5b2f4b0e302520b2b3cc99dbd7b5d9293d45ee69bda9c9493cd634224f"
      "f3846ff9c899078ac6c7e4e1ab63fdb89408b4c9a0e7a20ac60dd33711087dac5a5d552779f6266b44d4e0fc1eb1d348"
      "a07f5b9994500067d869e1dc0bdbb5951ccf6d3fdbda70c897c1e2d1d38a062665d510b70c422d6a5b12cfa291749cd9"
      "993805164cbb5021cebd6bdebc2b51ca28f4467222615c63e781795e97d07a68e303a127064d4178ff6879959889ae48"
      "6ed9f52482d63d66817877bf7f9cc171286f3ee803b0a785fe4ff09b959926cc73585134b2c0c8431aa7b356420883c1";
// u has 63 hex digits because toHex drops a leading zero nibble; fromHex prepends a '0' again,
// which gives back the 32-byte digest.
inline constexpr const char *u = "9a8bf48e7b5c3544e3d18b6e580b44132f4e2e8da703e0b03f767768d1c1ff8";
// The key is 32 hex digits, which is the 16 bytes authenticationKey keeps.
inline constexpr const char *key = "ca0e0b548ea6757688c8f6a8712c3375";
// The signature is standard base64 with padding (44 characters, 32 bytes), the full HMAC-SHA256
// output of claimSignature.
inline constexpr const char *signature = "PlqDfTFeJtS6WhtwuxfwMYx+tkQQcZIfp7YxlOnfkns=";

} // namespace devstack::srp::vectors
